#pragma once

#include <vector>

#include "base/pixels.hpp"

namespace orvalen {

// The plate's levels, half an octave apart: level i is the plate shrunk 2^(i/2) times on each
// side. Level 0 is the plate itself; each further even level is the even one above halved (each
// side rounded down), every pixel the average of the four it covers; each odd level is the even
// one just above resampled at 1/sqrt(2) of its size by Catmull-Rom's cubic, which interpolates,
// so that a picture drawn from it has edges as sharp as one drawn from the plate itself. A frame
// resizes its crop from the deepest level that still has at least the screen's resolution, so
// the filter never shrinks by sqrt(2) or more and a frame reads at most about twice the screen's
// pixels, however large the plate.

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

// How many of the plate's pixels one pixel of the level spans on each side: 2^(index/2).
double level_factor(int index);

// The levels a w x h screen uses while the view cruises over a pw x ph plate.
LevelRange levels_needed(int pw, int ph, int w, int h);

// Level `from` halved into `to`, which is (from.w / 2) x (from.h / 2).
void halve(ConstPixelView from, PixelView to);

// A side of an odd level: the side of the even level above divided by sqrt(2), rounded down, and
// at least 1.
int root_two_smaller(int side);

// Even level `from` resampled into the odd level below it, `to`, of root_two_smaller of its
// sides: pixel i of `to` is centred on (i + 0.5) x sqrt(2) - 0.5 of `from`, on each axis. False
// when the memory for the work could not be had.
bool shrink_by_root_two(ConstPixelView from, PixelView to);

}  // namespace orvalen
