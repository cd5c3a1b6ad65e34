#include "shell/saver.hpp"

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/library_chatter.hpp"
#include "layers/plate.hpp"
#include "shell/ending.hpp"
#include "shell/frame_rate.hpp"
#include "shell/open_windows.hpp"
#include "shell/saver_signals.hpp"
#include "shell/saver_window.hpp"
#include "shell/sdl.hpp"
#include "shell/x11.hpp"

namespace orvalen {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// Brings SDL's video up for the saver, on a display someone can see.
void start_video(std::optional<VideoSession>& video) {
    // A screensaver must not keep the desktop from blanking or powering down the monitor.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SIGTERM and SIGINT are the saver's own to answer (SaverSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    {
        // SDL tries each video driver in turn, and libwayland says why it could not connect
        // even when X then works: only the program's own line may reach standard error.
        LibraryChatter quiet;
        video.emplace();
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to an off-screen driver when there is no display at all; a saver nobody
    // can see would run until killed.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && (driver == "offscreen" || driver == "dummy")) {
        throw Failure("no display to show the saver on (SDL fell back to its \"" + driver +
                      "\" video driver; is DISPLAY set?)");
    }
    if (driver == "x11") {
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
}

// Loads the plate once for every view of every window. A large plate takes a while to decode,
// and no pass hears the pointer meanwhile, so X is asked where it was before and after.
void load_plate_into(std::vector<SaverWindow>& windows, EndingState& ending) {
    const bool hears_pointer = windows.front().reads_input();
    const std::optional<PointerPosition> before = hears_pointer ? x_pointer() : std::nullopt;
    const Clock::time_point start = Clock::now();
    std::vector<ScreenSize> sizes;
    for (const SaverWindow& window : windows) {
        for (const ScreenSize& size : window.view_sizes()) {
            sizes.push_back(size);
        }
    }
    const SharedPlate plate = load_plate_beside_program(windows.front().format(), sizes);
    for (SaverWindow& window : windows) {
        window.build_views(plate);
    }
    if (before) {
        if (const std::optional<PointerPosition> after = x_pointer()) {
            ending.apply_load(*before, *after, seconds_since(start));
        }
    }
}

Uint32 window_id_of(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            return event.key.windowID;
        case SDL_MOUSEBUTTONDOWN:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        default:
            return 0;
    }
}

const SaverWindow* window_of(const std::vector<SaverWindow>& windows, Uint32 id) {
    for (const SaverWindow& window : windows) {
        if (SDL_GetWindowID(window.window()) == id) {
            return &window;
        }
    }
    return nullptr;
}

// What the user did, as the ending rules see it: nothing, in a window whose input is not the
// saver's; a pointer position on the desktop rather than in one window, so a move from one
// monitor's window to another's is measured as one move.
Input user_input(const SDL_Event& event, const std::vector<SaverWindow>& windows) {
    const SaverWindow* window = window_of(windows, window_id_of(event));
    if (window != nullptr && !window->reads_input()) {
        return {};
    }
    switch (event.type) {
        case SDL_KEYDOWN:
            return {InputKind::key};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:  // X reports a turn of the wheel as buttons 4 to 7
            return {InputKind::button};
        case SDL_MOUSEMOTION:
            if (window != nullptr) {
                return {InputKind::motion, window->desktop().x + event.motion.x,
                        window->desktop().y + event.motion.y};
            }
            return {InputKind::motion, event.motion.x, event.motion.y};
        case SDL_QUIT:
            return {InputKind::quit};
        default:
            return {};
    }
}

bool any_gone(const std::vector<SaverWindow>& windows) {
    for (const SaverWindow& window : windows) {
        if (window.gone()) {
            return true;
        }
    }
    return false;
}

}  // namespace

int run_saver(bool windowed) {
    SaverSignals signals;
    std::optional<VideoSession> video;
    start_video(video);
    std::vector<SaverWindow> windows = open_saver_windows(windowed);
    EndingState ending;
    load_plate_into(windows, ending);

    // The saver ends in one of these ways, each seen here:
    //   the user: a key, a button, the pointer moved, a quit request (EndingState::apply), or
    //     the pointer moved during a slow load (EndingState::apply_load, in load_plate_into);
    //   a signal: SIGTERM or SIGINT;
    //   the daemon takes its window away: nothing more can be drawn, so the pass stops there;
    //   the X connection is lost: Xlib cannot go on after that, so its handler, set in
    //     start_video (report_lost_display), ends the process at once, with one line and
    //     status 2.
    // Failures (a refused X request, an SDL call that fails) are thrown as a Failure.
    FrameClock clock(FPS);
    Clock::time_point start = Clock::now();
    while (ending.running) {
        clock.wait();
        if (signals.take_restart()) {
            start = Clock::now();
        }
        const double t = seconds_since(start);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            ending.apply(user_input(event, windows), t);
            for (SaverWindow& window : windows) {
                window.notice(event);
            }
        }
        if (signals.stop_asked()) {
            ending.running = false;
        }
        if (any_gone(windows)) {
            break;
        }
        for (SaverWindow& window : windows) {
            window.draw(t);
            window.present();
        }
    }
    return 0;
}

}  // namespace orvalen
