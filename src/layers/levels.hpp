#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// The size of level `index` of a w x h plate.
ScreenSize level_size(int w, int h, int index);

// Level `from` halved into `to`, which is (from.w / 2) x (from.h / 2).
void halve(ConstPixelView from, PixelView to);
// One row of a halved level, `width` pixels, from the two rows of the level above it covers.
void halve_row(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* out);

// A side of an odd level: the side of the even level above divided by sqrt(2), rounded down, and
// at least 1.
int root_two_smaller(int side);

// Even level `from` resampled into the odd level below it, `to`, of root_two_smaller of its
// sides: pixel i of `to` is centred on (i + 0.5) x sqrt(2) - 0.5 of `from`, on each axis, and
// weighs the pixels around it by the cubic widened sqrt(2) times, normalised, the edge pixels
// standing in for those beyond. The same bytes as LevelStream makes of the same rows.
void shrink_by_root_two(ConstPixelView from, PixelView to);

// Makes a plate's levels row by row from the plate's rows as they come, so that the plate never
// has to be whole in memory: each level's row is made as soon as the rows of the level above it
// that it covers have come, and of the levels that are not kept only the few rows the deeper
// ones still need are held. Even levels up to `kept.last` are made (each is the source of the
// two below it), odd ones only when kept. The bytes are those of halve and shrink_by_root_two on
// the whole levels.
class LevelStream {
  public:
    // Where row y of kept level `index` goes: 4 bytes for each of its pixels.
    using RowPlace = std::function<std::uint8_t*(int index, int y)>;

    LevelStream(int w, int h, LevelRange kept, RowPlace place);
    ~LevelStream();
    LevelStream(const LevelStream&) = delete;
    LevelStream& operator=(const LevelStream&) = delete;

    // The plate's next row, 4 bytes a pixel. When level 0 is kept and `row` is already where its
    // place is, it is not copied.
    void add_row(const std::uint8_t* row);
    // How many of the plate's rows have come.
    int rows_in() const;

  private:
    struct Maker;
    struct Halver;
    struct RootTwo;
    // Where row y of level `index` is made: its place when kept, else a row of scratch.
    std::uint8_t* place_of(int index, int y);
    // Hands a row just made on to the levels made from its level.
    void emit(int index, int y, const std::uint8_t* row);

    LevelRange kept_;
    RowPlace place_;
    std::vector<std::unique_ptr<Maker>> makers_;      // by the index of the level made; null for 0
    std::vector<std::vector<std::uint8_t>> scratch_;  // a row of each level made but not kept
    std::vector<ScreenSize> sizes_;                   // each level's size
    int rows_in_ = 0;
};

}  // namespace orvalen
