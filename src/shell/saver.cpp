#include "shell/saver.hpp"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "layers/plate.hpp"
#include "shell/frame_rate.hpp"
#include "shell/handed_window.hpp"
#include "shell/scene.hpp"
#include "shell/screen.hpp"
#include "shell/sdl.hpp"
#include "shell/version.hpp"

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

WindowPtr open_window(bool windowed, int& w, int& h) {
    SDL_Window* window = nullptr;
    if (windowed) {
        const std::string position = std::to_string(WINDOW_X) + "," + std::to_string(WINDOW_Y);
        if (setenv("SDL_VIDEO_WINDOW_POS", position.c_str(), 1) != 0) {
            throw Failure("cannot set SDL_VIDEO_WINDOW_POS");
        }
        w = WINDOW_W;
        h = WINDOW_H;
        window = SDL_CreateWindow(TITLE, WINDOW_X, WINDOW_Y, w, h, 0);
    } else {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
            throw sdl_failure("cannot read the desktop's resolution");
        }
        w = desktop.w;
        h = desktop.h;
        window = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                  SDL_WINDOW_FULLSCREEN);
    }
    if (window == nullptr) {
        throw sdl_failure("cannot open the display");
    }
    return WindowPtr(window);
}

void present(SDL_Window* window, const Scene& scene, bool whole) {
    const std::vector<SDL_Rect>& rects = scene.changed_rects();
    int result = 0;
    if (whole || scene.changed_everything()) {
        result = SDL_UpdateWindowSurface(window);
    } else if (!rects.empty()) {
        result = SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    }
    if (result != 0) {
        throw sdl_failure("cannot present the frame");
    }
}

// The window the saver draws in: its own (fullscreen or the 1100 x 640 one), or the one a
// screensaver daemon handed over, whose size follows the daemon's.
struct SaverWindow {
    WindowPtr own;
    std::optional<HandedWindow> handed;
    SDL_Window* window = nullptr;
    int w = 0;
    int h = 0;
};

void open_saver_window(bool windowed, SaverWindow& target) {
    if (const char* handed = SDL_getenv(HandedWindow::VARIABLE)) {
        target.handed.emplace(handed);
        target.window = target.handed->get();
        SDL_GetWindowSize(target.window, &target.w, &target.h);
        return;
    }
    if (SDL_ShowCursor(SDL_DISABLE) < 0) {
        throw sdl_failure("cannot hide the mouse cursor");
    }
    target.own = open_window(windowed, target.w, target.h);
    target.window = target.own.get();
    SDL_SetWindowTitle(target.window, TITLE);
}

// One picture in one window: the surface it is drawn on and the scene, for one size.
struct View {
    View(SDL_Window* window, const SharedPlate& plate, int w, int h)
        : screen(window, w, h), scene(plate, w, h), w(w), h(h) {}
    Screen screen;
    Scene scene;
    int w;
    int h;
};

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
    // The frame is drawn in memory, so it goes to X as it is (shared memory, only the rectangles
    // that changed) rather than through an OpenGL texture that is uploaded whole every frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    VideoSession video;
    require_visible_driver();
    SaverWindow target;
    open_saver_window(windowed, target);
    RestartSignal restart;
    const SharedPlate plate =
        load_plate_beside_program(window_surface(target.window)->format->format);
    std::optional<View> view;
    view.emplace(target.window, plate, target.w, target.h);

    FrameClock clock(FPS);
    Clock::time_point start = Clock::now();
    EndingState ending;
    bool whole = true;
    while (ending.running) {
        clock.wait();
        if (restart.take()) {
            start = Clock::now();
        }
        const double t = std::chrono::duration<double>(Clock::now() - start).count();

        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            ending.apply(to_input(event), t);
            if (target.handed) {
                target.handed->notice(event);
            }
            if (event.type != SDL_WINDOWEVENT) {
                continue;
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // The window's surface is made anew, holding nothing drawn. A daemon's
                    // window is drawn at its new size; the saver's own keeps the asked one.
                    if (target.handed) {
                        view.emplace(target.window, plate, event.window.data1, event.window.data2);
                    }
                    view->scene.redraw_all();
                    whole = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                    whole = true;
                    break;
                default:
                    break;
            }
        }
        if (target.handed) {
            target.handed->check();
            if (target.handed->lost()) {
                break;  // the daemon took its window away: the saver is done
            }
        }

        SDL_Surface* surface = view->screen.surface();
        if (view->screen.renewed()) {
            view->scene.redraw_all();
        }
        view->scene.step(surface, t);
        whole = view->screen.copy_to_window() || whole;
        present(target.window, view->scene, whole);
        whole = false;
    }
    return 0;
}

}  // namespace orvalen
