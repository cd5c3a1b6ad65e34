#include "layers/levels.hpp"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "layers/crop_path.hpp"

namespace orvalen {
namespace {

// Whether a crop side still covers the screen's side on level `index`, that is, whether
// crop >= screen x 2^(index/2), in whole numbers: for odd levels, the squares are compared.
bool covers(long long crop, long long screen, int index) {
    const long long side = screen << (index / 2);
    if (crop < side) {
        return false;
    }
    // crop >= side x sqrt(2) exactly when crop^2 >= 2 side^2, that is when the whole half of
    // crop^2 is at least side^2 (side <= crop < 2^31, so neither square overflows).
    return index % 2 == 0 || crop * crop / 2 >= side * side;
}

}  // namespace

int level_for(PixelRect crop, int w, int h) {
    // The deepest level whose crop is still at least the screen's size on both axes.
    int level = 0;
    while (covers(crop.w, w, level + 1) && covers(crop.h, h, level + 1)) {
        ++level;
    }
    return level;
}

double level_factor(int index) {
    return std::ldexp(index % 2 == 0 ? 1.0 : std::numbers::sqrt2, index / 2);
}

LevelRange levels_needed(int pw, int ph, int w, int h) {
    const CropPath path(pw, ph, w, h);
    return {level_for(path.smallest(), w, h), level_for(path.largest(), w, h)};
}

void halve(ConstPixelView from, PixelView to) {
    for (int y = 0; y < to.h; ++y) {
        const std::uint8_t* top = from.row(2 * y);
        const std::uint8_t* bottom = from.row(2 * y + 1);
        std::uint8_t* out = to.row(y);
        for (int i = 0; i < to.w * 4; ++i) {
            const int x = (i / 4) * 8 + i % 4;  // the byte's channel in the left pixel of a pair
            out[i] = static_cast<std::uint8_t>(
                (top[x] + top[x + 4] + bottom[x] + bottom[x + 4] + 2) >> 2);
        }
    }
}

int root_two_smaller(int side) {
    // A level of one pixel's side stays one pixel: the floors of the levels above can leave a
    // tiny plate's level narrower than the crop it has to hold on a screen of a pixel or two.
    return std::max(1, static_cast<int>(side / std::numbers::sqrt2));
}

bool shrink_by_root_two(ConstPixelView from, PixelView to) {
    // The scale is given rather than taken from the sizes, which are rounded down, so that the
    // level's pixels lie exactly where level_factor says. Each byte is filtered on its own, as
    // the resize does, and a flat colour stays exactly that colour.
    constexpr float SCALE = 1 / std::numbers::sqrt2_v<float>;
    return stbir_resize_subpixel(from.pixels, from.w, from.h, from.pitch, to.pixels, to.w, to.h,
                                 to.pitch, STBIR_TYPE_UINT8, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                 STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                 STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr, SCALE,
                                 SCALE, 0, 0) != 0;
}

}  // namespace orvalen
