#include "shell/x11/sdl_desktop.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "shell/ending.hpp"
#include "shell/saver_signals.hpp"
#include "shell/sdl.hpp"
#include "shell/x11/open_windows.hpp"
#include "shell/x11/randr_watch.hpp"
#include "shell/x11/saver_window.hpp"
#include "shell/x11/sight_watch.hpp"
#include "shell/x11/video.hpp"
#include "shell/x11/x11.hpp"
#include "shell/x11/x_errors.hpp"

namespace orvalen {
namespace {

using Clock = std::chrono::steady_clock;

// How often the fullscreen saver looks for monitors that changed, in seconds.
constexpr double LAYOUT_CHECK = 0.5;
// The longest a pass waits for X while nothing of the saver can be seen, in milliseconds.
constexpr int RESTING_WAIT_MS = 100;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<ScreenSize> view_sizes_of(const std::vector<SaverWindow>& windows) {
    std::vector<ScreenSize> sizes;
    for (const SaverWindow& window : windows) {
        for (const ScreenSize& size : window.view_sizes()) {
            sizes.push_back(size);
        }
    }
    return sizes;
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

// The saver's windows through SDL: on X (with Xlib for what SDL does not tell), or on another
// driver that shows and hears (start_video). The window a daemon hands over is among them.
class SdlDesktop final : public SaverDesktop {
  public:
    explicit SdlDesktop(bool windowed) {
        start_video(video_);
        // The layout the fullscreen windows follow, read again every LAYOUT_CHECK seconds, with
        // RandR's monitors on X.
        if (opens_fullscreen(windowed)) {
            if (std::string(SDL_GetCurrentVideoDriver()) == "x11") {
                monitors_.emplace();
            }
            layout_ = read_fullscreen_layout(monitors_ ? &*monitors_ : nullptr);
        }
        windows_ = open_saver_windows(windowed, layout_);
        layout_read_ = Clock::now();
        if (std::string(SDL_GetCurrentVideoDriver()) == "x11") {
            screen_sight_.emplace();
            if (reads_input()) {
                screen_.emplace();
            }
        }
    }

    bool reads_input() const override { return windows_.front().reads_input(); }
    Uint32 format() const override { return windows_.front().format(); }
    std::vector<ScreenSize> view_sizes() const override { return view_sizes_of(windows_); }
    void build_views(const SharedPlate& plate) override {
        for (SaverWindow& window : windows_) {
            window.build_views(plate);
        }
    }
    bool heard_ending() override {
        // Looked at, not taken: what is heard stays for the next take_input.
        SDL_PumpEvents();
        const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        peeked_.resize(static_cast<std::size_t>(std::max(count, 0)));
        const int got = SDL_PeepEvents(peeked_.data(), static_cast<int>(peeked_.size()),
                                       SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        return std::any_of(
            peeked_.begin(), peeked_.begin() + std::max(got, 0),
            [&](const SDL_Event& event) { return ends_at_once(user_input(event, windows_)); });
    }
    // Losing X ends the process in Xlib's handler; nothing is kept.
    void throw_kept_failure() override {}
    std::function<std::optional<PointerPosition>()> watch_pointer() override {
        if (std::string(SDL_GetCurrentVideoDriver()) != "x11") {
            return [] { return std::optional<PointerPosition>(); };
        }
        auto pointer = std::make_shared<PointerWatch>();
        return [pointer] { return pointer->where(); };
    }
    void wait_for_frames(const SaverSignals&) override {
        if (!shown_ && std::string(SDL_GetCurrentVideoDriver()) == "x11") {
            // Nothing of the saver can be seen: the pass waits for X to say something (a key, a
            // move, the window uncovered, the server's screen saver ended), or a moment at most,
            // so the motion's time goes on and DPMS is asked again.
            wait_for_x(windows_.front().window(),
                       {screen_sight_ ? screen_sight_->descriptor() : -1}, RESTING_WAIT_MS);
        }
    }
    void take_input(const std::function<void(const Input&)>& apply) override {
        follow_screen(apply, false);
        bool screen_sure = false;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            const Input input = user_input(event, windows_);
            if (input.kind == InputKind::motion && !screen_sure) {
                // The server may have moved the pointer as the screen changed, and told so on
                // the watch's connection: everything it did up to this move is heard first.
                follow_screen(apply, true);
                screen_sure = true;
            }
            apply(input);
            for (SaverWindow& window : windows_) {
                window.notice(event);
            }
        }
        if (const std::string refused = refused_x_request(); !refused.empty()) {
            throw Failure("the X server refused a request: " + refused);
        }
    }
    bool gone() const override { return any_gone(windows_); }
    void follow_layout(const SharedPlate& plate) override {
        if (layout_ && seconds_since(layout_read_) >= LAYOUT_CHECK) {
            follow_fullscreen_layout(windows_, *layout_, monitors_ ? &*monitors_ : nullptr, plate);
            layout_read_ = Clock::now();
        }
    }
    void draw(double t) override {
        const bool dark = screen_sight_ && screen_sight_->dark();
        shown_ = false;
        for (SaverWindow& window : windows_) {
            if (window.shows(dark)) {
                window.draw(t);
                window.present();
                shown_ = true;
            }
        }
    }

  private:
    // Tells the ending rules that the screen changed, where it did.
    void follow_screen(const std::function<void(const Input&)>& apply, bool sure) {
        if (screen_) {
            for (std::vector<PixelRect>& shown : screen_->changes(sure)) {
                apply({InputKind::screen, 0, 0, std::move(shown)});
            }
        }
    }

    // SDL's video goes last, after the windows and the connections to X.
    std::optional<VideoSession> video_;
    std::optional<MonitorWatch> monitors_;
    std::optional<ScreenWatch> screen_;             // the saver's own windows on X
    std::optional<ScreenSightWatch> screen_sight_;  // on X
    std::optional<FullscreenLayout> layout_;
    std::vector<SaverWindow> windows_;
    Clock::time_point layout_read_;
    bool shown_ = true;              // some window showed the last pass's frame
    std::vector<SDL_Event> peeked_;  // what heard_ending looked at last
};

}  // namespace

std::unique_ptr<SaverDesktop> open_sdl_desktop(bool windowed) {
    return std::make_unique<SdlDesktop>(windowed);
}

}  // namespace orvalen
