#pragma once

#include <optional>
#include <vector>

#include "base/pixels.hpp"
#include "shell/x11/monitor_layout.hpp"
#include "shell/x11/saver_window.hpp"

namespace orvalen {

class MonitorWatch;

// Whether open_saver_windows opens one fullscreen window a display.
bool opens_fullscreen(bool windowed);

// The desktop as the fullscreen saver lays it out: each display SDL knows (on the desktop, at its
// resolution) and the views on each. Read again while the saver runs, so that monitors turned
// on, off, added or removed get views of their own.
struct FullscreenLayout {
    std::vector<PixelRect> displays;
    std::vector<ViewPlace> places;
    // What X's outputs show, asked of RandR itself (SDL does not hear of every change).
    std::vector<PixelRect> outputs;
    bool operator==(const FullscreenLayout&) const = default;
};
// Reads it now; `monitors` is RandR's, on X (null elsewhere).
FullscreenLayout read_fullscreen_layout(const MonitorWatch* monitors);
// The views of display `index`.
std::vector<PixelRect> places_on(const FullscreenLayout& layout, int index);
// One fullscreen window on each display of the layout.
std::vector<SaverWindow> open_fullscreen(const FullscreenLayout& layout);

// The windows the saver draws in, with SDL's video up: the window a screensaver daemon names in
// XSCREENSAVER_WINDOW; or else, with the cursor hidden, the 1100 x 640 window, or one fullscreen
// window on each display of `layout`, with a view for each monitor in it (given when
// opens_fullscreen).
std::vector<SaverWindow> open_saver_windows(bool windowed,
                                            const std::optional<FullscreenLayout>& layout);

// Lays the fullscreen windows out again when the desktop changed: new views where only the
// monitors moved within the displays, new windows where the displays changed (SDL's video started
// again first when RandR's outputs show what SDL's displays do not). The plate and the scenes'
// clock stay, so the motion goes on where it was.
void follow_fullscreen_layout(std::vector<SaverWindow>& windows, FullscreenLayout& layout,
                              const MonitorWatch* monitors, const SharedPlate& plate);

}  // namespace orvalen
