/*
 * Maps a view's rectangle from window points to frame pixels, multiplying in 64 bits before the
 * division so that the product does not overflow an int.
 */
#include "shell/pixel_scale.hpp"

#include <cstdint>

namespace orvalen {
namespace {

int scaled(int length, int from, int to) {
    return static_cast<int>(static_cast<std::int64_t>(length) * to / from);
}

}  // namespace

PixelRect in_pixels(const PixelRect& place, ScreenSize points, ScreenSize frame) {
    if (points.w <= 0 || points.h <= 0) {
        return place;
    }
    const int x = scaled(place.x, points.w, frame.w);
    const int y = scaled(place.y, points.h, frame.h);
    // With 3 points on 4 pixels, a place from 1 to 3 becomes 1 to 4, 3 pixels wide; scaling its
    // width of 2 alone would give 2 and leave a gap.
    return {x, y, scaled(place.x + place.w, points.w, frame.w) - x,
            scaled(place.y + place.h, points.h, frame.h) - y};
}

}  // namespace orvalen
