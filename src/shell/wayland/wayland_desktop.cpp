/*
 * Shows the saver on a Wayland compositor through one connection, a list of windows and a list of
 * views, where a view draws for the windows that have its size in pixels. The constructor opens
 * the windows, gives the compositor time to size them and shows blank frames; build_views then
 * builds the views over the plate. Compositor events are taken in as connection_->exchange runs,
 * so waiting, input, drawing and the check for an ending each call it. The windows hold their own
 * sizes and regroup matches the views to them, so it comes before the views are used.
 */
#include "shell/wayland/wayland_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "base/failure.hpp"
#include "shell/saver_signals.hpp"
#include "shell/wayland/native_choice.hpp"
#include "shell/wayland/shared_view.hpp"
#include "shell/wayland/shm_buffer.hpp"
#include "shell/wayland/wayland_connection.hpp"
#include "shell/wayland/wayland_seat.hpp"
#include "shell/wayland/wayland_window.hpp"
#include "shell/window_system.hpp"

namespace orvalen {
namespace {

using Clock = std::chrono::steady_clock;

// The longest the saver waits for the compositor before a pass runs all the same, so a signal
// is answered, and the layout looked at, even while no output shows a frame.
constexpr auto LONGEST_WAIT = std::chrono::milliseconds(100);
// How long new windows get to be told their size before the saver goes on with the sizes it
// asked for.
constexpr int SETTLE_TRIES = 50;

class WaylandDesktop final : public SaverDesktop {
  public:
    WaylandDesktop(std::unique_ptr<WaylandConnection> connection, bool windowed)
        : connection_(std::move(connection)), windowed_(windowed) {
        if (windowed_) {
            windows_.push_back(std::make_unique<WaylandWindow>(*connection_, nullptr,
                                                               ScreenSize{WINDOW_W, WINDOW_H}));
        } else {
            open_missing();
            if (windows_.empty()) {
                throw Failure("the Wayland compositor has no output to show the saver on");
            }
        }
        // Sizes can change while this waits, so the views are made after it; made earlier, they
        // could be for sizes that were only asked for.
        settle();
        regroup();
        for (const std::unique_ptr<SharedView>& view : views_) {
            view->show_blank(windows_of(*view));
        }
        connection_->take_outputs_changed();
    }

    bool reads_input() const override { return true; }
    Uint32 format() const override { return ShmBuffer::FORMAT; }

    // One entry for each window, not for each view: two outputs of 1920 x 1080 pixels give that
    // size twice, though they share a view.
    std::vector<ScreenSize> view_sizes() const override {
        std::vector<ScreenSize> sizes;
        for (const std::unique_ptr<WaylandWindow>& window : windows_) {
            sizes.push_back(window->pixels());
        }
        return sizes;
    }

    void build_views(const SharedPlate& plate) override {
        // Stored first because the views regroup makes later, for a new output or a changed size,
        // are built from plate_.
        plate_ = plate;
        regroup();
        for (const std::unique_ptr<SharedView>& view : views_) {
            view->build(plate_);
        }
    }

    // Only looks at the input, so take_input still finds it. A Failure does not pass to the caller
    // here: it is kept, reported as an ending, and thrown once throw_kept_failure is called.
    bool heard_ending() override {
        try {
            connection_->exchange(0);
        } catch (const Failure& failure) {
            kept_failure_ = failure;
            return true;
        }
        const std::vector<Input>& heard = connection_->seats().heard();
        return close_asked() || std::any_of(heard.begin(), heard.end(), ends_at_once);
    }

    void throw_kept_failure() override {
        if (kept_failure_) {
            throw *kept_failure_;
        }
    }

    std::function<std::optional<PointerPosition>()> watch_pointer() override {
        return [this] { return connection_->seats().pointer(); };
    }

    void wait_for_frames(const SaverSignals& signals) override {
        const Clock::time_point deadline = Clock::now() + LONGEST_WAIT;
        connection_->exchange(0);
        for (;;) {
            const bool any_ready = std::any_of(
                windows_.begin(), windows_.end(),
                [](const std::unique_ptr<WaylandWindow>& window) { return window->ready(); });
            // Rounded up so the last fraction of a millisecond still counts: 0.4 ms left gives 1
            // and one more short wait, where rounding down would give 0 and end the wait early.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (any_ready || !connection_->seats().heard().empty() || close_asked() ||
                signals.stop_asked() || left <= 0) {
                return;
            }
            connection_->exchange(static_cast<int>(left));
        }
    }

    void take_input(const std::function<void(const Input&)>& apply) override {
        connection_->exchange(0);
        if (close_asked()) {
            connection_->seats().hear({InputKind::quit});
        }
        // This is the seats' own vector, so apply must not cause more input to be heard: an
        // element added during the loop could move the storage.
        std::vector<Input>& heard = connection_->seats().heard();
        for (const Input& input : heard) {
            apply(input);
        }
        // Left in place, the input would be applied again on the next call and would keep
        // wait_for_frames from waiting.
        heard.clear();
    }

    bool gone() const override { return false; }

    void follow_layout(const SharedPlate& plate) override {
        plate_ = plate;
        const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        for (const std::unique_ptr<WaylandWindow>& window : windows_) {
            window->follow(now);
        }
        // The window of windowed mode was made for no output, so it must not reach the matching by
        // output below, which would erase it.
        if (windowed_ || !connection_->take_outputs_changed()) {
            return;
        }
        const std::vector<const WaylandOutput*> outputs = connection_->outputs();
        // The windows of outputs gone go first; then each new output gets a window and a view.
        std::erase_if(windows_, [&](const std::unique_ptr<WaylandWindow>& window) {
            return std::find(outputs.begin(), outputs.end(), window->output()) == outputs.end();
        });
        // New windows join the view of their size, or get one of their own, as they are drawn.
        const std::size_t kept = windows_.size();
        open_missing();
        // settle can block for seconds, so it runs only when a window was added.
        if (windows_.size() != kept) {
            settle();
        }
    }

    void draw(double t) override {
        regroup();
        for (const std::unique_ptr<SharedView>& view : views_) {
            view->draw(t, windows_of(*view));
        }
        connection_->exchange(0);
    }

  private:
    // A fullscreen window on each output that has none.
    void open_missing() {
        for (const WaylandOutput* output : connection_->outputs()) {
            const bool has_window = std::any_of(windows_.begin(), windows_.end(),
                                                [&](const std::unique_ptr<WaylandWindow>& window) {
                                                    return window->output() == output;
                                                });
            if (!has_window) {
                windows_.push_back(
                    std::make_unique<WaylandWindow>(*connection_, output, output->points()));
            }
        }
    }

    // Waits until every window has been told its size, for a moment at most.
    void settle() {
        // If nothing arrives, 50 waits of 100 ms make 5 seconds. An event ends a wait early and
        // still uses up a try, so the total can be shorter. Running out is no error: the caller
        // goes on with the sizes the windows have.
        for (int i = 0; i < SETTLE_TRIES; ++i) {
            if (std::all_of(windows_.begin(), windows_.end(),
                            [](const std::unique_ptr<WaylandWindow>& window) {
                                return window->configured();
                            })) {
                return;
            }
            connection_->exchange(static_cast<int>(LONGEST_WAIT.count()));
        }
    }

    // One view for each size in pixels the windows have: made, over the plate once there is one,
    // as a size comes, and dropped as the last window of its size goes or changes.
    void regroup() {
        // Windows of 1920 x 1080, 1920 x 1080 and 2560 x 1440 pixels need two views. If the last
        // one becomes 1920 x 1080 too, this step drops the larger view and the loop below makes
        // none.
        std::erase_if(views_, [&](const std::unique_ptr<SharedView>& view) {
            return windows_of(*view).empty();
        });
        for (const std::unique_ptr<WaylandWindow>& window : windows_) {
            const ScreenSize pixels = window->pixels();
            const bool has_view = std::any_of(
                views_.begin(), views_.end(),
                [&](const std::unique_ptr<SharedView>& view) { return view->pixels() == pixels; });
            if (!has_view) {
                views_.push_back(
                    std::make_unique<SharedView>(*connection_, frame_numbers_, pixels));
                if (plate_) {
                    views_.back()->build(plate_);
                }
            }
        }
    }

    // The pointers hold only until their window is erased, so the list is made anew for each use.
    std::vector<WaylandWindow*> windows_of(const SharedView& view) const {
        std::vector<WaylandWindow*> of;
        for (const std::unique_ptr<WaylandWindow>& window : windows_) {
            if (window->pixels() == view.pixels()) {
                of.push_back(window.get());
            }
        }
        return of;
    }

    bool close_asked() const {
        return std::any_of(
            windows_.begin(), windows_.end(),
            [](const std::unique_ptr<WaylandWindow>& window) { return window->close_asked(); });
    }

    // Declared first so that it is destroyed last: the windows and views are constructed with a
    // reference to it.
    std::unique_ptr<WaylandConnection> connection_;
    bool windowed_;
    std::vector<std::unique_ptr<WaylandWindow>> windows_;
    FrameNumbers frame_numbers_;  // outlives the views, which number their frames with it
    std::vector<std::unique_ptr<SharedView>> views_;
    SharedPlate plate_;
    std::optional<Failure> kept_failure_;
};

}  // namespace

// An unset variable goes into the check as null. When a compositor answers but has no output,
// fullscreen mode ends in a Failure from the constructor, not in null.
std::unique_ptr<SaverDesktop> open_wayland_desktop(bool windowed) {
    if (!wants_native_wayland(std::getenv("WAYLAND_DISPLAY"), std::getenv("WAYLAND_SOCKET"),
                              std::getenv("SDL_VIDEODRIVER"),
                              std::getenv(HANDED_WINDOW_VARIABLE))) {
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::connect();
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<WaylandDesktop>(std::move(connection), windowed);
}

}  // namespace orvalen
