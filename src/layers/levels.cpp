#include "layers/levels.hpp"

#include <algorithm>
#include <cstdint>

#include "layers/crop_path.hpp"

namespace orvalen {

int level_for(PixelRect crop, int w, int h) {
    // The deepest level whose crop is still at least the screen's size on both axes.
    int level = 0;
    while (crop.w >= (static_cast<long long>(w) << (level + 1)) &&
           crop.h >= (static_cast<long long>(h) << (level + 1))) {
        ++level;
    }
    return level;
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

}  // namespace orvalen
