#include "shell/saver.hpp"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "layers/plate.hpp"
#include "shell/ending.hpp"
#include "shell/frame_rate.hpp"
#include "shell/plate_fit.hpp"
#include "shell/saver_clock.hpp"
#include "shell/saver_desktop.hpp"
#include "shell/saver_signals.hpp"

namespace orvalen {
namespace {

// Loads the plate once for every view of every window. A large plate takes seconds to decode,
// and no pass runs meanwhile, so the load itself keeps an ear out: a signal, or input that ends
// the saver at once (ends_at_once), stops it; so does a move of the pointer beyond the slack
// once the load has taken longer than EndingState::SLOW_LOAD_SECONDS (on X the server is asked
// where the pointer is, since SDL hears only moves over the saver's windows). False when the
// load was stopped.
bool load_plate_into(SaverDesktop& desktop, EndingState& ending, const SaverSignals& signals,
                     const SaverClock& clock, const PlateLoader& load_plate, SharedPlate& plate) {
    const bool hears_user = desktop.reads_input();
    std::function<std::optional<PointerPosition>()> pointer;
    if (hears_user) {
        pointer = desktop.watch_pointer();
    }
    const std::optional<PointerPosition> before = pointer ? pointer() : std::nullopt;
    const SaverClock::TimePoint start = clock.now();
    const auto moved = [&] {
        if (before) {
            if (const std::optional<PointerPosition> now = pointer()) {
                ending.apply_load(*before, *now, clock.seconds_since(start));
            }
        }
        return !ending.running;
    };
    const KeepLoading keep_loading = [&] {
        return !signals.stop_asked() && !(hears_user && (desktop.heard_ending() || moved()));
    };
    try {
        plate = load_plate(desktop.format(), desktop.view_sizes(), keep_loading);
        desktop.build_views(plate);
    } catch (const LoadStopped&) {
        desktop.throw_kept_failure();
        return false;
    }
    moved();
    return true;
}

}  // namespace

int run_saver(SaverDesktop& desktop, SaverSignals& signals, SaverClock& clock,
              const PlateLoader& load_plate) {
    // How the saver ends, and where each ending is seen: docs/developing.md, "How the saver
    // ends".
    EndingState ending;
    SharedPlate plate;
    if (!load_plate_into(desktop, ending, signals, clock, load_plate, plate)) {
        return 0;  // the user or a signal stopped the load: nothing to draw
    }

    FrameClock frames(clock, FPS);
    SaverClock::TimePoint start = clock.now();
    bool plate_final = false;  // set when the plate could not be loaded again
    // The views' sizes the plate was last found to serve: they change far less often than passes
    // run, so the plate's levels are weighed against them only then.
    std::vector<ScreenSize> served = desktop.view_sizes();
    while (ending.running) {
        frames.wait();
        desktop.wait_for_frames(signals);
        if (signals.take_restart()) {
            start = clock.now();
        }
        const double t = clock.seconds_since(start);
        desktop.take_input([&](const Input& input) { ending.apply(input, t); });
        if (signals.stop_asked()) {
            ending.running = false;
        }
        if (desktop.gone()) {
            break;
        }
        desktop.follow_layout(plate);
        std::vector<ScreenSize> sizes = desktop.view_sizes();
        if (!plate_final && sizes != served && !plate_fits(*plate, sizes)) {
            // A view larger than any the plate was loaded for (a display added, an output of a
            // finer scale, a daemon's window grown past its display) would draw from a coarser
            // level than its size asks, and levels kept for views that shrank or went would
            // stay in memory and be read for the smaller ones: the plate is loaded again for the
            // views as they are now, while the windows show their last frame.
            try {
                if (!load_plate_into(desktop, ending, signals, clock, load_plate, plate)) {
                    return 0;
                }
            } catch (const Failure&) {
                // The plate can no longer be read (gone from its folder, or another file put
                // there): the views go on from what is kept.
                plate_final = true;
            }
        }
        served = std::move(sizes);
        desktop.draw(t);
    }
    return 0;
}

}  // namespace orvalen
