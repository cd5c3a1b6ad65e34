#include "shell/pixel_scale.hpp"

#include <cstdint>

namespace orvalen {
namespace {

int scaled(int length, int from, int to) {
    return static_cast<int>(static_cast<std::int64_t>(length) * to / from);
}

}  // namespace

ScreenSize frame_pixels(ScreenSize asked, ScreenSize window, ScreenSize output) {
    if (window.w <= 0 || window.h <= 0 || output.w <= 0 || output.h <= 0) {
        return asked;
    }
    return {scaled(asked.w, window.w, output.w), scaled(asked.h, window.h, output.h)};
}

PixelRect in_pixels(const PixelRect& place, ScreenSize points, ScreenSize frame) {
    if (points.w <= 0 || points.h <= 0) {
        return place;
    }
    const int x = scaled(place.x, points.w, frame.w);
    const int y = scaled(place.y, points.h, frame.h);
    return {x, y, scaled(place.x + place.w, points.w, frame.w) - x,
            scaled(place.y + place.h, points.h, frame.h) - y};
}

}  // namespace orvalen
