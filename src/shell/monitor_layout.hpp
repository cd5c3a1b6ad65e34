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

}  // namespace orvalen
