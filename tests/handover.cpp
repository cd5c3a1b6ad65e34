// Hands a plain window to the saver as a screensaver daemon does, and checks what it does there:
//   handover PROGRAM      (under an X server; prints a line a check and "N passed, M failed")
//   handover --input-only (makes a window the saver cannot draw in, prints its id, keeps it)
//   handover --keep       (makes a window of 640 x 360 at 100,100 for the saver to draw in, as a
//                          daemon does, prints its id and keeps it until killed, when the X
//                          server destroys it: the daemon taking its window away)
//   handover --races LIBRARY PROGRAM   (the daemon's races, made certain by tests/x_races.cpp,
//                                       and each way the saver ends in a daemon's window)
// The picture fills the window before and after a resize, nothing is drawn outside it, a window
// that grows is as sharp as one that started at that size, its name stays, SIGUSR1 starts the
// motion over in the same process, and destroying the window while sending SIGTERM ends the saver
// quietly with status 0 within a second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program.hpp"

namespace {

constexpr const char* NAME = "a daemon's window";
constexpr unsigned long BACKGROUND = 0x00ff00;  // never in the picture as a flat field

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what) {
    (ok ? passed : failed) += 1;
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
}

void pause_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Pixels {
    int w = 0;
    int h = 0;
    std::vector<unsigned long> values;
};

Pixels grab(Display* display, Window window, int x, int y, int w, int h) {
    Pixels pixels{w, h, {}};
    XImage* image = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            pixels.values.push_back(XGetPixel(image, i, j) & 0xffffff);
        }
    }
    XDestroyImage(image);
    return pixels;
}

// The share of pixels still the window's own background, and the spread of brightness.
void look(const Pixels& pixels, double& background_share, double& spread) {
    double sum = 0;
    double squares = 0;
    int background = 0;
    for (unsigned long value : pixels.values) {
        background += value == BACKGROUND ? 1 : 0;
        const double grey = ((value >> 16 & 0xff) + (value >> 8 & 0xff) + (value & 0xff)) / 3.0;
        sum += grey;
        squares += grey * grey;
    }
    const double n = pixels.values.empty() ? 1 : static_cast<double>(pixels.values.size());
    background_share = background / n;
    spread = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
}

void expect_picture(Display* display, Window window, int w, int h, const std::string& when) {
    const Pixels pixels = grab(display, window, 0, 0, w, h);
    double background_share = 1;
    double spread = 0;
    look(pixels, background_share, spread);
    check(!pixels.values.empty() && background_share == 0 && spread > 8,
          "the picture fills the window " + when + " (background share " +
              std::to_string(background_share) + ", spread " + std::to_string(spread) + ")");
}

// The mean absolute difference of two pictures of one size, per channel.
double mean_difference(const Pixels& a, const Pixels& b) {
    if (a.values.empty() || a.values.size() != b.values.size()) {
        return 255;
    }
    double total = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            total += std::abs(static_cast<int>(a.values[i] >> shift & 0xff) -
                              static_cast<int>(b.values[i] >> shift & 0xff));
        }
    }
    return total / (3.0 * static_cast<double>(a.values.size()));
}

// The mean step in brightness between horizontal neighbours: how sharp a picture is.
double sharpness(const Pixels& pixels) {
    if (pixels.w < 2 || pixels.values.empty()) {
        return 0;
    }
    const auto grey = [&](int x, int y) {
        const unsigned long value = pixels.values[static_cast<std::size_t>(y) * pixels.w + x];
        return ((value >> 16 & 0xff) + (value >> 8 & 0xff) + (value & 0xff)) / 3.0;
    };
    double total = 0;
    for (int y = 0; y < pixels.h; ++y) {
        for (int x = 0; x + 1 < pixels.w; ++x) {
            total += std::abs(grey(x + 1, y) - grey(x, y));
        }
    }
    return total / (static_cast<double>(pixels.w - 1) * pixels.h);
}

// The picture in a window of `w` x `h` that starts at `start_w` x `start_h` and grows once the
// saver draws in it.
Pixels grown_picture(Display* display, const char* program, int start_w, int start_h, int w,
                     int h) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, start_w,
                                              start_h, 0, 0, BACKGROUND);
    XMapWindow(display, window);
    XSync(display, False);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    Pixels pixels;
    {
        orvalen::testing::Process saver(
            program, {"--root"}, {.environment = {std::string("XSCREENSAVER_WINDOW=") + id}});
        pause_for(2.5);
        if (start_w != w || start_h != h) {
            XResizeWindow(display, window, w, h);
            XSync(display, False);
            pause_for(1.5);
        }
        pixels = grab(display, window, 0, 0, w, h);
        kill(saver.pid(), SIGTERM);
        saver.wait_for(std::chrono::seconds(3));
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return pixels;
}

}  // namespace

// Makes an input-only window, which has no pixels, prints its id and keeps it until killed.
int keep_input_only_window(Display* display) {
    XSetWindowAttributes attributes{};
    const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0,
                                        InputOnly, CopyFromParent, 0, &attributes);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

// Makes a plain window of 640 x 360 at 100,100, prints its id and keeps it until killed.
int keep_window(Display* display) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 640,
                                              360, 0, 0, BACKGROUND);
    XStoreName(display, window, NAME);
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

// The saver started in `window`, with the races library preloaded and told which race to run.
orvalen::testing::Launch racing(Window window, const std::string& races, const std::string& race,
                                const std::string& err) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {.environment = {std::string("XSCREENSAVER_WINDOW=") + id, "LD_PRELOAD=" + races,
                            "ORVALEN_RACE=" + race,
                            // the library comes before the sanitizer's runtime
                            std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                ":verify_asan_link_order=0"},
            .err_file = err};
}

// The races a daemon may run: the window resized before the saver hears of resizes, and the
// window destroyed before SDL adopts it; then each way a daemon ends the saver.
int run_races(Display* display, const std::string& races, const char* program) {
    const std::string err = "/tmp/handover-err-" + std::to_string(getpid());
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 60, 320,
                                                  200, 0, 0, BACKGROUND);
        XMapWindow(display, window);
        XSync(display, False);
        orvalen::testing::Process saver(program, {"--root"},
                                        racing(window, races, "resize:480x150", err));
        pause_for(2.5);
        expect_picture(display, window, 480, 150, "resized before the saver heard of resizes");
        kill(saver.pid(), SIGTERM);
        check(saver.wait_for(std::chrono::seconds(3)) == 0, "that saver ends with status 0");
        XDestroyWindow(display, window);
    }
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 60, 320,
                                                  200, 0, 0, BACKGROUND);
        XSync(display, False);
        orvalen::testing::Process saver(program, {"--root"}, racing(window, races, "destroy", err));
        const std::optional<int> status = saver.wait_for(std::chrono::seconds(5));
        const std::string said = orvalen::testing::read_file(err);
        check(status == 2, "a window destroyed before SDL adopts it: status 2 (" +
                               (status ? std::to_string(*status) : std::string("running")) + ")");
        check(std::count(said.begin(), said.end(), '\n') == 1 &&
                  said.find("went away") != std::string::npos,
              "and one line saying so (said: '" + said + "')");
    }
    // Each way a daemon ends the saver, alone and together, and an X error of another kind. A
    // window resized just before it is destroyed leaves SDL a ConfigureNotify to handle after its
    // end, and SDL's handling asks X about its parent, which no longer exists either.
    struct Ending {
        const char* name;
        bool resize;
        bool destroy;
        bool terminate;
        const char* race;
        int status;
    };
    const Ending endings[] = {
        {"the window destroyed", false, true, false, "", 0},
        {"the window resized and destroyed", true, true, false, "", 0},
        {"SIGTERM", false, false, true, "", 0},
        {"the window destroyed and SIGTERM", false, true, true, "", 0},
        {"the window resized and destroyed, and SIGTERM", true, true, true, "", 0},
        {"an X error about another window", false, false, false, "x-error", 2},
    };
    for (const Ending& ending : endings) {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 60, 320,
                                                  200, 0, 0, BACKGROUND);
        XMapWindow(display, window);
        XSync(display, False);
        orvalen::testing::Process saver(program, {"--root"},
                                        racing(window, races, ending.race, err));
        pause_for(1.5);
        if (ending.resize) {
            XResizeWindow(display, window, 300, 180);
        }
        if (ending.destroy) {
            XDestroyWindow(display, window);
            XFlush(display);
        }
        if (ending.terminate) {
            kill(saver.pid(), SIGTERM);
        }
        const std::optional<int> status = saver.wait_for(std::chrono::seconds(1));
        const std::string said = orvalen::testing::read_file(err);
        const std::string name = ending.name;
        check(status == ending.status,
              name + ": status " + std::to_string(ending.status) + " within a second (" +
                  (status ? std::to_string(*status) : std::string("running")) + ")");
        if (ending.status == 0) {
            check(said.empty(), name + ": quietly (said: '" + said + "')");
        } else {
            check(std::count(said.begin(), said.end(), '\n') == 1 &&
                      said.find("the X server refused a request") != std::string::npos,
                  name + ": one line saying so (said: '" + said + "')");
        }
        if (!ending.destroy) {
            XDestroyWindow(display, window);
        }
    }
    unlink(err.c_str());
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!(argc == 2 || (argc == 4 && mode == "--races"))) {
        std::fprintf(stderr,
                     "usage: handover PROGRAM | handover --input-only | handover --keep | "
                     "handover --races LIBRARY PROGRAM\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "handover: no X display\n");
        return 2;
    }
    if (mode == "--input-only") {
        return keep_input_only_window(display);
    }
    if (mode == "--keep") {
        return keep_window(display);
    }
    if (mode == "--races") {
        return run_races(display, argv[2], argv[3]);
    }
    const Window root = DefaultRootWindow(display);
    const int x = 50;
    const int y = 60;
    const int band = 20;  // around the window, where nothing may be drawn
    Window window = XCreateSimpleWindow(display, root, x, y, 320, 200, 0, 0, BACKGROUND);
    XStoreName(display, window, NAME);
    XMapWindow(display, window);
    XSync(display, False);
    pause_for(0.3);
    const Pixels around_before =
        grab(display, root, x - band, y - band, 480 + 2 * band, 200 + 2 * band);

    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    const std::string err = "/tmp/handover-err-" + std::to_string(getpid());
    orvalen::testing::Process saver(
        argv[1], {"--root"},
        {.environment = {std::string("XSCREENSAVER_WINDOW=") + id}, .err_file = err});

    pause_for(2.0);
    expect_picture(display, window, 320, 200, "as handed over");
    const Pixels early = grab(display, window, 0, 0, 320, 200);

    // SIGUSR1 starts the motion over: some seconds on, the picture has moved away from the
    // early one, and soon after the signal it is back close to it.
    pause_for(8.0);
    const Pixels later = grab(display, window, 0, 0, 320, 200);
    kill(saver.pid(), SIGUSR1);
    pause_for(2.0);
    check(!saver.wait_for(std::chrono::seconds(0)), "SIGUSR1 leaves the saver running");
    const Pixels restarted = grab(display, window, 0, 0, 320, 200);
    const double moved = mean_difference(early, later);
    const double back = mean_difference(early, restarted);
    check(back < moved / 3, "SIGUSR1 starts the motion over (difference from the early picture " +
                                std::to_string(moved) + " before, " + std::to_string(back) +
                                " after)");

    XResizeWindow(display, window, 480, 150);
    XSync(display, False);
    pause_for(1.0);
    expect_picture(display, window, 480, 150, "after it grew wider and shorter");

    const Pixels around_after =
        grab(display, root, x - band, y - band, 480 + 2 * band, 200 + 2 * band);
    int changed = 0;
    for (std::size_t i = 0; i < around_before.values.size(); ++i) {
        const int column = static_cast<int>(i) % around_before.w;
        const int row = static_cast<int>(i) / around_before.w;
        // Inside the window as handed over (320 x 200) or as resized (480 x 150).
        const bool inside = column >= band && row >= band &&
                            ((column < band + 320 && row < band + 200) ||
                             (column < band + 480 && row < band + 150));
        changed += !inside && around_before.values[i] != around_after.values[i] ? 1 : 0;
    }
    check(!around_before.values.empty() && changed == 0,
          "nothing is drawn outside the window (" + std::to_string(changed) + " pixels changed)");

    char* name = nullptr;
    XFetchName(display, window, &name);
    check(name != nullptr && std::string(name) == NAME, "the window keeps its name");
    XFree(name);

    // A window that grows from 160 x 90 to 1600 x 900 is drawn from the levels a window that
    // starts at 1600 x 900 is, not from the small one kept for 160 x 90.
    const double grown = sharpness(grown_picture(display, argv[1], 160, 90, 1600, 900));
    const double started = sharpness(grown_picture(display, argv[1], 1600, 900, 1600, 900));
    check(grown > 0.85 * started,
          "a window grown to 1600 x 900 is as sharp as one that started "
          "so (" +
              std::to_string(grown) + " against " + std::to_string(started) + ")");

    // As XScreenSaver ends a saver: the window goes and SIGTERM comes at the same moment.
    XDestroyWindow(display, window);
    XFlush(display);
    kill(saver.pid(), SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    const std::optional<int> status = saver.wait_for(std::chrono::seconds(3));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    check(status == 0, "the saver ends with status 0 (status " +
                           (status ? std::to_string(*status) : std::string("none: running")) + ")");
    check(took < 1.0, "within a second of SIGTERM (" + std::to_string(took) + " s)");
    const std::string said = orvalen::testing::read_file(err);
    check(said.empty(), "quietly (said: '" + said + "')");
    unlink(err.c_str());
    XCloseDisplay(display);

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
