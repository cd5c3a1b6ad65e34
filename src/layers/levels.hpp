#pragma once

#include <vector>

#include "base/pixels.hpp"

namespace orvalen {

// The plate's levels: level 0 is the plate itself, and each further level is the one above
// halved (each side rounded down), every pixel the average of the four it covers. A frame
// resizes its crop from the deepest level that still has at least the screen's resolution, so
// the filter never shrinks by 2 or more, however large the plate.

struct ScreenSize {
    int w = 0;
    int h = 0;
    bool operator==(const ScreenSize&) const = default;
};

struct LevelRange {
    int first = 0;
    int last = 0;
    bool operator==(const LevelRange&) const = default;
};

// The level to resize a crop of the plate (in level 0's pixels) from, for a w x h screen.
int level_for(PixelRect crop, int w, int h);

// The levels a w x h screen uses while the view cruises over a pw x ph plate.
LevelRange levels_needed(int pw, int ph, int w, int h);

// Level `from` halved into `to`, which is (from.w / 2) x (from.h / 2).
void halve(ConstPixelView from, PixelView to);

}  // namespace orvalen
