/*
 * Cuts the monitors to the displays they overlap and lists the pieces display by display, measured
 * from each display's corner.
 */
#include "shell/monitor_layout.hpp"

#include <algorithm>

namespace orvalen {

std::vector<ViewPlace> lay_out_views(const std::vector<PixelRect>& monitors,
                                     const std::vector<PixelRect>& displays) {
    std::vector<ViewPlace> places;
    for (int d = 0; d < static_cast<int>(displays.size()); ++d) {
        const PixelRect& display = displays[d];
        bool covered = false;
        for (const PixelRect& monitor : monitors) {
            const int left = std::max(monitor.x, display.x);
            const int top = std::max(monitor.y, display.y);
            const int right = std::min(monitor.x + monitor.w, display.x + display.w);
            const int bottom = std::min(monitor.y + monitor.h, display.y + display.h);
            // Strict, so a monitor that merely touches the display's edge adds no empty view. One
            // at x 1900, 200 wide, gives a display spanning 0 to 1920 a piece 20 wide at 1900.
            if (right > left && bottom > top) {
                places.push_back(
                    {d, {left - display.x, top - display.y, right - left, bottom - top}});
                covered = true;
            }
        }
        if (!covered) {
            places.push_back({d, {0, 0, display.w, display.h}});
        }
    }
    return places;
}

}  // namespace orvalen
