#pragma once

#include <vector>

#include "base/pixels.hpp"

namespace orvalen {

// Where one view lies: on which display (SDL's, one fullscreen window each), and its rectangle
// on that display's screen, from the display's corner.
struct ViewPlace {
    int display = 0;
    PixelRect rect;
    bool operator==(const ViewPlace&) const = default;
};

// The monitors that get views of their own: those of no size dropped, and those that overlap
// merged into the rectangle around them, until no two overlap. So a monitor inside another (a
// projector mirroring part of a laptop's screen, or the same monitor twice) shares the view of
// the one it lies in, and no view paints over another.
std::vector<PixelRect> distinct_monitors(const std::vector<PixelRect>& monitors);

// One view for each distinct monitor, on the display that holds it: a monitor is cut to each
// display it covers. A display that holds no monitor gets one view of its own, so every display is
// covered; so does every display when no monitors are known. Monitors and displays are in
// desktop coordinates.
std::vector<ViewPlace> lay_out_views(const std::vector<PixelRect>& monitors,
                                     const std::vector<PixelRect>& displays);

// Whether the displays SDL read when its video started are not what the outputs show now (both
// in desktop coordinates, in any order, a place shown twice counting once). SDL hears of an
// output connected or disconnected, but not of one whose mode or place changed, as when a
// docked laptop's screen grows. With no output showing anything (every one turned off), SDL
// would find no display at all: there is nothing to read again then.
bool displays_behind(const std::vector<PixelRect>& displays, const std::vector<PixelRect>& outputs);

}  // namespace orvalen
