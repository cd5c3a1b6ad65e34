#include "shell/saver.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "layers/plate.hpp"
#include "shell/frame_rate.hpp"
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
    if (SDL_ShowCursor(SDL_DISABLE) < 0) {
        throw sdl_failure("cannot hide the mouse cursor");
    }
    int w = 0;
    int h = 0;
    WindowPtr window = open_window(windowed, w, h);
    SDL_SetWindowTitle(window.get(), TITLE);
    Screen screen(window.get(), w, h);
    Scene scene(load_plate_beside_program(screen.format()), w, h);

    FrameClock clock(FPS);
    const Clock::time_point start = Clock::now();
    EndingState ending;
    bool whole = true;
    while (ending.running) {
        clock.wait();
        const double t = std::chrono::duration<double>(Clock::now() - start).count();

        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            ending.apply(to_input(event), t);
            if (event.type != SDL_WINDOWEVENT) {
                continue;
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // The window's surface is made anew, holding nothing drawn.
                    scene.redraw_all();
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

        SDL_Surface* surface = screen.surface();
        if (screen.renewed()) {
            scene.redraw_all();
        }
        scene.step(surface, t);
        whole = screen.copy_to_window() || whole;
        present(window.get(), scene, whole);
        whole = false;
    }
    return 0;
}

}  // namespace orvalen
