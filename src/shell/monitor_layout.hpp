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

// One view for each monitor, on the display that holds it: a monitor is cut to each display it
// covers. A display that holds no monitor gets one view of its own, so every display is
// covered; so does every display when no monitors are known. Monitors and displays are in
// desktop coordinates.
std::vector<ViewPlace> lay_out_views(const std::vector<PixelRect>& monitors,
                                     const std::vector<PixelRect>& displays);

}  // namespace orvalen
