/*
 * Turns monitor rectangles into the places to draw on each display, and tells when two lists of
 * rectangles differ. lay_out_views first reduces the monitors with distinct_monitors, then cuts
 * each to the displays it meets. No state is kept between calls.
 */
#include "shell/x11/monitor_layout.hpp"

#include <algorithm>
#include <tuple>

namespace orvalen {
namespace {

// Strict comparisons keep edges that merely touch apart: spans 0 to 1920 and 1920 to 3840 give
// 1920 < 1920, false.
bool overlap(const PixelRect& a, const PixelRect& b) {
    return std::max(a.x, b.x) < std::min(a.x + a.w, b.x + b.w) &&
           std::max(a.y, b.y) < std::min(a.y + a.h, b.y + b.h);
}

PixelRect around(const PixelRect& a, const PixelRect& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - top};
}

}  // namespace

// Overlapping monitors become their bounding rectangle, which may cover points neither had; those
// without area are dropped first.
std::vector<PixelRect> distinct_monitors(const std::vector<PixelRect>& monitors) {
    std::vector<PixelRect> distinct;
    for (const PixelRect& monitor : monitors) {
        if (monitor.w > 0 && monitor.h > 0) {
            distinct.push_back(monitor);
        }
    }
    // Each merge may reach a third monitor, so merging goes on until no two overlap.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < distinct.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < distinct.size() && !merged; ++j) {
                if (overlap(distinct[i], distinct[j])) {
                    distinct[i] = around(distinct[i], distinct[j]);
                    // The erase shifts later indices, so both loops stop and the scan restarts;
                    // each merge shortens the list, so this ends.
                    distinct.erase(distinct.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    return distinct;
}

std::vector<ViewPlace> lay_out_views(const std::vector<PixelRect>& all_monitors,
                                     const std::vector<PixelRect>& displays) {
    const std::vector<PixelRect> monitors = distinct_monitors(all_monitors);
    std::vector<ViewPlace> places;
    for (int d = 0; d < static_cast<int>(displays.size()); ++d) {
        const PixelRect& display = displays[d];
        bool covered = false;
        for (const PixelRect& monitor : monitors) {
            const int left = std::max(monitor.x, display.x);
            const int top = std::max(monitor.y, display.y);
            const int right = std::min(monitor.x + monitor.w, display.x + display.w);
            const int bottom = std::min(monitor.y + monitor.h, display.y + display.h);
            if (right > left && bottom > top) {
                // Relative to the display's corner: a monitor at x 1920 on a display at x 1920
                // gets x 0.
                places.push_back(
                    {d, {left - display.x, top - display.y, right - left, bottom - top}});
                covered = true;
            }
        }
        // A display no monitor meets is still drawn, as one whole view.
        if (!covered) {
            places.push_back({d, {0, 0, display.w, display.h}});
        }
    }
    return places;
}

namespace {

std::vector<PixelRect> each_once(std::vector<PixelRect> rects) {
    const auto before = [](const PixelRect& a, const PixelRect& b) {
        return std::tie(a.x, a.y, a.w, a.h) < std::tie(b.x, b.y, b.w, b.h);
    };
    std::sort(rects.begin(), rects.end(), before);
    rects.erase(std::unique(rects.begin(), rects.end()), rects.end());
    return rects;
}

}  // namespace

// Order and duplicates do not count as a difference, and with no outputs there is nothing to
// compare, so the answer is false.
bool displays_behind(const std::vector<PixelRect>& displays,
                     const std::vector<PixelRect>& outputs) {
    return !outputs.empty() && each_once(displays) != each_once(outputs);
}

}  // namespace orvalen
