#include "shell/saver.hpp"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "base/library_chatter.hpp"
#include "layers/plate.hpp"
#include "shell/frame_rate.hpp"
#include "shell/handed_window.hpp"
#include "shell/monitor_layout.hpp"
#include "shell/saver_window.hpp"
#include "shell/sdl.hpp"
#include "shell/version.hpp"
#include "shell/x11.hpp"

namespace orvalen {
namespace {

using Clock = std::chrono::steady_clock;

// Holds passes to at most `fps` a second by sleeping out the rest of each one's share. The
// clock is monotonic, so setting the system time never stalls or races the saver.
class FrameClock {
  public:
    explicit FrameClock(int fps)
        // Rounded up, so the clock's whole ticks never make a pass come early.
        : period_(std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(1.0 / fps))),
          last_(Clock::now()) {}

    void wait() {
        const Clock::time_point next = last_ + period_;
        if (Clock::now() < next) {
            std::this_thread::sleep_until(next);
        }
        last_ = Clock::now();
    }

  private:
    Clock::duration period_;
    Clock::time_point last_;
};

// SDL falls back to an off-screen driver when there is no display at all; a saver nobody can
// see would run until killed.
void require_visible_driver() {
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if (name == "offscreen" || name == "dummy") {
        throw Failure("no display to show the saver on (SDL fell back to its \"" + name +
                      "\" video driver; is DISPLAY set?)");
    }
}

// One of the saver's own windows, titled.
WindowPtr open_titled_window(int x, int y, int w, int h, Uint32 flags) {
    WindowPtr window(SDL_CreateWindow(TITLE, x, y, w, h, flags));
    if (!window) {
        throw sdl_failure("cannot open the display");
    }
    SDL_SetWindowTitle(window.get(), TITLE);
    return window;
}

// The saver's own windows: the 1100 x 640 one, or one fullscreen window on each display SDL
// knows, with a view for each monitor in it (RandR's, where X tells them).
std::vector<SaverWindow> open_own_windows(bool windowed) {
    std::vector<SaverWindow> windows;
    if (windowed) {
        const std::string position = std::to_string(WINDOW_X) + "," + std::to_string(WINDOW_Y);
        if (setenv("SDL_VIDEO_WINDOW_POS", position.c_str(), 1) != 0) {
            throw Failure("cannot set SDL_VIDEO_WINDOW_POS");
        }
        WindowPtr window = open_titled_window(WINDOW_X, WINDOW_Y, WINDOW_W, WINDOW_H, 0);
        SDL_Window* raw = window.get();
        windows.emplace_back(std::move(window), raw,
                             PixelRect{WINDOW_X, WINDOW_Y, WINDOW_W, WINDOW_H},
                             std::vector<PixelRect>{{0, 0, WINDOW_W, WINDOW_H}});
        return windows;
    }
    // Every display's resolution is read before any window opens.
    const int count = SDL_GetNumVideoDisplays();
    std::vector<PixelRect> displays;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode desktop;
        SDL_Rect bounds;
        if (SDL_GetDesktopDisplayMode(i, &desktop) != 0 || SDL_GetDisplayBounds(i, &bounds) != 0) {
            throw sdl_failure("cannot read the desktop's resolution");
        }
        displays.push_back({bounds.x, bounds.y, desktop.w, desktop.h});
    }
    if (displays.empty()) {
        throw sdl_failure("cannot read the desktop's resolution");
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    const std::vector<ViewPlace> places =
        lay_out_views(driver == "x11" ? randr_monitors() : std::vector<PixelRect>{}, displays);
    for (int i = 0; i < count; ++i) {
        const PixelRect& display = displays[i];
        WindowPtr window = open_titled_window(SDL_WINDOWPOS_UNDEFINED_DISPLAY(i),
                                              SDL_WINDOWPOS_UNDEFINED_DISPLAY(i), display.w,
                                              display.h, SDL_WINDOW_FULLSCREEN);
        std::vector<PixelRect> mine;
        for (const ViewPlace& place : places) {
            if (place.display == i) {
                mine.push_back(place.rect);
            }
        }
        SDL_Window* raw = window.get();
        windows.emplace_back(std::move(window), raw, display, std::move(mine));
    }
    return windows;
}

SaverWindow* window_of(std::vector<SaverWindow>& windows, Uint32 id) {
    for (SaverWindow& window : windows) {
        if (SDL_GetWindowID(window.window()) == id) {
            return &window;
        }
    }
    return nullptr;
}

// The input, with a pointer position on the desktop rather than in one window, so a move from
// one monitor's window to another's is measured as one move.
Input desktop_input(const SDL_Event& event, std::vector<SaverWindow>& windows) {
    Input input = to_input(event);
    if (input.kind == InputKind::motion) {
        if (const SaverWindow* window = window_of(windows, event.motion.windowID)) {
            input.x += window->desktop().x;
            input.y += window->desktop().y;
        }
    }
    return input;
}

// SIGUSR1 starts the motion over (XSecureLock sends it when its password prompt closes). A
// signal handler can only leave a mark, and there is one per process.
volatile std::sig_atomic_t restart_asked = 0;

class RestartSignal {
  public:
    RestartSignal() {
        struct sigaction action {};
        action.sa_handler = [](int) { restart_asked = 1; };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &action, &previous_);
    }
    ~RestartSignal() { sigaction(SIGUSR1, &previous_, nullptr); }
    RestartSignal(const RestartSignal&) = delete;
    RestartSignal& operator=(const RestartSignal&) = delete;

    bool take() {
        const bool asked = restart_asked != 0;
        restart_asked = 0;
        return asked;
    }

  private:
    struct sigaction previous_ {};
};

}  // namespace

Input to_input(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            return {InputKind::key};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:  // X reports a turn of the wheel as buttons 4 to 7
            return {InputKind::button};
        case SDL_MOUSEMOTION:
            return {InputKind::motion, event.motion.x, event.motion.y};
        case SDL_QUIT:
            return {InputKind::quit};
        default:
            return {InputKind::other};
    }
}

int run_saver(bool windowed) {
    // A screensaver must not keep the desktop from blanking or powering down the monitor.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    std::optional<VideoSession> video;
    {
        // SDL tries each video driver in turn, and libwayland says why it could not connect
        // even when X then works: only the program's own line may reach standard error.
        LibraryChatter quiet;
        video.emplace();
    }
    require_visible_driver();
    const bool on_x = std::string(SDL_GetCurrentVideoDriver()) == "x11";
    if (on_x) {
        // The frame is drawn in memory, so on X it goes as it is (shared memory, only the
        // rectangles that changed) rather than through an OpenGL texture uploaded whole every
        // frame. Other systems (Wayland) have no such path, and SDL picks their framebuffer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        report_lost_display();
        // SDL makes no framebuffer for a 30-bit window: such a screen gets 24-bit windows.
        if (const std::optional<unsigned long> visual = plain_visual()) {
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(*visual).c_str());
        }
    }

    std::optional<HandedWindow> handed;
    std::vector<SaverWindow> windows;
    if (const char* id = SDL_getenv(HandedWindow::VARIABLE)) {
        handed.emplace(id);
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(handed->get(), &w, &h);
        windows.emplace_back(WindowPtr(), handed->get(), PixelRect{0, 0, w, h},
                             std::vector<PixelRect>{{0, 0, w, h}});
    } else {
        if (SDL_ShowCursor(SDL_DISABLE) < 0) {
            throw sdl_failure("cannot hide the mouse cursor");
        }
        windows = open_own_windows(windowed);
    }
    RestartSignal restart;
    // A large plate takes a while to decode, and no pass can see the pointer move meanwhile.
    const std::optional<PointerPosition> before_load = on_x ? x_pointer() : std::nullopt;
    const Clock::time_point load_start = Clock::now();
    std::vector<ScreenSize> screens;
    for (const SaverWindow& window : windows) {
        for (const PixelRect& place : window.places()) {
            screens.push_back({place.w, place.h});
        }
    }
    const SharedPlate plate = load_plate_beside_program(windows.front().format(), screens);
    for (SaverWindow& window : windows) {
        window.show(plate);
    }

    EndingState ending;
    if (!handed && before_load) {
        if (const std::optional<PointerPosition> after_load = x_pointer()) {
            ending.apply_load(*before_load, *after_load,
                              std::chrono::duration<double>(Clock::now() - load_start).count());
        }
    }

    FrameClock clock(FPS);
    Clock::time_point start = Clock::now();
    while (ending.running) {
        clock.wait();
        if (restart.take()) {
            start = Clock::now();
        }
        const double t = std::chrono::duration<double>(Clock::now() - start).count();

        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            ending.apply(desktop_input(event, windows), t);
            if (handed) {
                handed->notice(event);
            }
            SaverWindow* window =
                event.type == SDL_WINDOWEVENT ? window_of(windows, event.window.windowID) : nullptr;
            if (window == nullptr) {
                continue;
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // The window's surface is made anew, holding nothing drawn. A daemon's
                    // window is drawn at its new size; the saver's own keep the asked one.
                    if (handed) {
                        window->resize(event.window.data1, event.window.data2);
                    }
                    window->redraw_all();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                    window->present_all();
                    break;
                default:
                    break;
            }
        }
        if (handed) {
            handed->check();
            if (handed->lost()) {
                break;  // the daemon took its window away: the saver is done
            }
        }

        for (SaverWindow& window : windows) {
            window.draw(t);
            window.present();
        }
    }
    return 0;
}

}  // namespace orvalen
