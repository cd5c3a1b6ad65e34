#include "shell/saver.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/library_chatter.hpp"
#include "layers/plate.hpp"
#include "shell/ending.hpp"
#include "shell/frame_rate.hpp"
#include "shell/open_windows.hpp"
#include "shell/plate_fit.hpp"
#include "shell/saver_desktop.hpp"
#include "shell/saver_signals.hpp"
#include "shell/saver_window.hpp"
#include "shell/sdl.hpp"
#include "shell/wayland/wayland_desktop.hpp"
#include "shell/x11/x11.hpp"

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

// Holds passes to at most `fps` a second by sleeping out the rest of each one's share. The
// clock is monotonic, so setting the system time never stalls or races the saver.
class FrameClock {
  public:
    explicit FrameClock(int fps)
        // Rounded up, so the clock's whole ticks never make a pass come early.
        : period_(std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(1.0 / fps))),
          // The first pass, the first frame, runs at once: nothing ran before it to pace.
          last_(Clock::now() - period_) {}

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

// The SDL video drivers that show the saver's windows and read the user's input.
constexpr std::array<std::string_view, 3> SEEN_DRIVERS = {"x11", "wayland", "kmsdrm"};

bool shows_and_hears(std::string_view driver) {
    return std::any_of(SEEN_DRIVERS.begin(), SEEN_DRIVERS.end(), [&](std::string_view seen) {
        return std::equal(
            driver.begin(), driver.end(), seen.begin(), seen.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
}

// Brings SDL's video up for the saver, on a display someone can see.
void start_video(std::optional<VideoSession>& video) {
    // A screensaver must not keep the desktop from blanking or powering down the monitor.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SIGTERM and SIGINT are the saver's own to answer (SaverSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The saver needs nothing of D-Bus, which SDL asks for input methods. An address no transport
    // takes makes libdbus fail at once, where no bus would make it start one (dbus-launch) and
    // hold the first frames up by seconds.
    for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        if (setenv(bus, "disabled:", 1) != 0) {
            throw Failure(std::string("cannot set ") + bus);
        }
    }
    {
        // SDL tries each video driver in turn, and libwayland says why it could not connect
        // even when X then works: only the program's own line may reach standard error.
        LibraryChatter quiet;
        video.emplace();
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to an off-screen driver when there is no display at all, and the user may
    // name any of its drivers, some of which show nothing (dummy, offscreen) or hear nothing
    // (evdev, a dummy reading no events here): a saver nobody can see or end would run until
    // killed. So only the drivers known to do both are taken.
    if (!shows_and_hears(driver)) {
        throw Failure("no display to show the saver on (SDL's \"" + driver +
                      "\" video driver shows nothing or reads no input; is DISPLAY set?)");
    }
    if (driver == "x11") {
        // The frame is drawn in memory, so on X it goes as it is (shared memory, only the
        // rectangles that changed) rather than through an OpenGL texture uploaded whole every
        // frame. On Wayland the saver's own windows draw through a renderer of their own.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        handle_x_errors();
        // SDL makes no framebuffer for a 30-bit window: such a screen gets 24-bit windows.
        if (const std::optional<unsigned long> visual = plain_visual()) {
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(*visual).c_str());
        }
    }
}

// Starts SDL's video again on the driver it runs, so that SDL reads the displays anew. Every
// window must be closed first.
void restart_video() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw sdl_failure("cannot initialise the display again");
    }
    if (driver == "x11") {
        handle_x_errors();  // SDL's X driver sets a handler of its own as it starts
    }
    if (SDL_ShowCursor(SDL_DISABLE) < 0) {
        throw sdl_failure("cannot hide the mouse cursor");
    }
}

// Whether the user pressed a key or a button, turned the wheel or asked to quit, as far as SDL
// has heard: looked at, not taken, while no pass runs.
bool user_pressed() {
    SDL_PumpEvents();
    for (const SDL_EventType type : {SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL, SDL_QUIT}) {
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type) > 0) {
            return true;
        }
    }
    return false;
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

// Lays the fullscreen windows out again when the desktop changed: new views where only the
// monitors moved within the displays, new windows where the displays changed. The plate and the
// clock stay, so the motion goes on where it was.
void follow_layout(std::vector<SaverWindow>& windows, FullscreenLayout& layout,
                   const MonitorWatch* monitors, const SharedPlate& plate) {
    FullscreenLayout now = read_fullscreen_layout(monitors);
    if (now.outputs != layout.outputs && displays_behind(now.displays, now.outputs)) {
        // An output shows another place or size than SDL read (SDL 2.26 hears of outputs
        // connected and disconnected only, and reads the others' modes as its video starts): a
        // window of the old display's size would cover a corner of the screen and hear the
        // pointer only there. SDL's video starts again and reads them.
        windows.clear();
        restart_video();
        now = read_fullscreen_layout(monitors);
        layout.displays.clear();  // the windows are gone: new ones are opened below
    }
    if (now == layout || now.displays.empty()) {
        return;  // with no display at all (every output off), the windows wait as they are
    }
    if (now.displays == layout.displays) {
        for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
            windows[i].move_views(places_on(now, i));
        }
    } else {
        windows.clear();  // the old windows go before new ones take their displays
        windows = open_fullscreen(now);
        for (SaverWindow& window : windows) {
            window.build_views(plate);
        }
    }
    layout = std::move(now);
}

// The saver's windows through SDL: on X (with Xlib for what SDL does not tell), and on Wayland
// when the user named SDL's driver. The window a daemon hands over is among them.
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
    bool user_pressed() override { return orvalen::user_pressed(); }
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
            orvalen::follow_layout(windows_, *layout_, monitors_ ? &*monitors_ : nullptr, plate);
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
    bool shown_ = true;  // some window showed the last pass's frame
};

// Loads the plate once for every view of every window. A large plate takes seconds to decode,
// and no pass runs meanwhile, so the load itself keeps an ear out: a signal, or the user's key,
// button or quit request, stops it; so does a move of the pointer beyond the slack once the load
// has taken longer than EndingState::SLOW_LOAD_SECONDS (on X the server is asked where the
// pointer is, since SDL hears only moves over the saver's windows). False when the load was
// stopped.
bool load_plate_into(SaverDesktop& desktop, EndingState& ending, const SaverSignals& signals,
                     SharedPlate& plate) {
    const bool hears_user = desktop.reads_input();
    std::function<std::optional<PointerPosition>()> pointer;
    if (hears_user) {
        pointer = desktop.watch_pointer();
    }
    const std::optional<PointerPosition> before = pointer ? pointer() : std::nullopt;
    const Clock::time_point start = Clock::now();
    const auto moved = [&] {
        if (before) {
            if (const std::optional<PointerPosition> now = pointer()) {
                ending.apply_load(*before, *now, seconds_since(start));
            }
        }
        return !ending.running;
    };
    const KeepLoading keep_loading = [&] {
        return !signals.stop_asked() && !(hears_user && (desktop.user_pressed() || moved()));
    };
    try {
        plate = load_plate_beside_program(desktop.format(), desktop.view_sizes(), keep_loading);
        desktop.build_views(plate);
    } catch (const LoadStopped&) {
        desktop.throw_kept_failure();
        return false;
    }
    moved();
    return true;
}

}  // namespace

int run_saver(bool windowed) {
    SaverSignals signals;
    const PlateReadAhead plate_ahead;  // decoded while the display comes up
    // Wayland is spoken directly where it can be (no OpenGL: frames from shared memory); X, and
    // Wayland when SDL's driver is asked for, through SDL.
    std::unique_ptr<SaverDesktop> desktop = open_wayland_desktop(windowed);
    if (!desktop) {
        desktop = std::make_unique<SdlDesktop>(windowed);
    }
    EndingState ending;
    SharedPlate plate;
    if (!load_plate_into(*desktop, ending, signals, plate)) {
        return 0;  // the user or a signal stopped the load: nothing to draw
    }

    // The saver ends in one of these ways, each seen here:
    //   the user: a key, a button, the pointer moved, a quit request (EndingState::apply); or,
    //     while the plate loads, a key, a button, a quit request, or the pointer moved during a
    //     slow load (EndingState::apply_load), in load_plate_into;
    //   a signal: SIGTERM or SIGINT, in the loop or during the load; when X does not answer,
    //     SaverSignals ends the process 0.6 s after the signal, status 0;
    //   the daemon takes its window away: nothing more can be drawn, so the pass stops there;
    //   the X connection is lost: Xlib cannot go on after that, so its handler, set in
    //     start_video (handle_x_errors), ends the process at once, with one line and status 2;
    //   X refused a request (other than RandR's, passed over as monitors change): a Failure;
    //   the Wayland compositor goes away, or refuses a request: a Failure, status 2, from the
    //     desktop's exchange with it (WaylandConnection::exchange).
    // Other failures (an SDL call that fails) are thrown as a Failure too.
    FrameClock clock(FPS);
    Clock::time_point start = Clock::now();
    bool plate_final = false;  // set when the plate could not be loaded again
    // The views' sizes the plate was last found to serve: they change far less often than passes
    // run, so the plate's levels are weighed against them only then.
    std::vector<ScreenSize> served = desktop->view_sizes();
    while (ending.running) {
        clock.wait();
        desktop->wait_for_frames(signals);
        if (signals.take_restart()) {
            start = Clock::now();
        }
        const double t = seconds_since(start);
        desktop->take_input([&](const Input& input) { ending.apply(input, t); });
        if (signals.stop_asked()) {
            ending.running = false;
        }
        if (desktop->gone()) {
            break;
        }
        desktop->follow_layout(plate);
        std::vector<ScreenSize> sizes = desktop->view_sizes();
        if (!plate_final && sizes != served && !plate_fits(*plate, sizes)) {
            // A view larger than any the plate was loaded for (a display added, an output of a
            // finer scale, a daemon's window grown past its display) would draw from a coarser
            // level than its size asks, and levels kept for views that shrank or went would
            // stay in memory and be read for the smaller ones: the plate is loaded again for the
            // views as they are now, while the windows show their last frame.
            try {
                if (!load_plate_into(*desktop, ending, signals, plate)) {
                    return 0;
                }
            } catch (const Failure&) {
                // The plate can no longer be read (gone from its folder, or another file put
                // there): the views go on from what is kept.
                plate_final = true;
            }
        }
        served = std::move(sizes);
        desktop->draw(t);
    }
    return 0;
}

}  // namespace orvalen
