/*
 * Turns sizes in points into buffer pixels, and picks the integer scale to use when there is no
 * fractional one.
 */
#include "shell/wayland/surface_scale.hpp"

#include <algorithm>
#include <cstdint>

namespace orvalen {
namespace {

// Adding half a unit before the division rounds a half up: 1001 points at 180 give 180240 / 120 =
// 1502, for an exact 1501.5.
int fractional(int length, int fraction) {
    return static_cast<int>((static_cast<std::int64_t>(length) * fraction + FRACTIONAL_UNIT / 2) /
                            FRACTIONAL_UNIT);
}

}  // namespace

ScreenSize buffer_pixels(ScreenSize points, int scale, int fraction) {
    if (fraction > 0) {
        return {fractional(points.w, fraction), fractional(points.h, fraction)};
    }
    const int whole = std::max(scale, 1);
    return {points.w * whole, points.h * whole};
}

int surface_scale(const std::vector<int>& scales_of_outputs_entered, int otherwise) {
    if (scales_of_outputs_entered.empty()) {
        return std::max(otherwise, 1);
    }
    return std::max(
        1, *std::max_element(scales_of_outputs_entered.begin(), scales_of_outputs_entered.end()));
}

}  // namespace orvalen
