#include "layers/levels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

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

ScreenSize level_size(int w, int h, int index) {
    const int even_w = w >> (index / 2);
    const int even_h = h >> (index / 2);
    if (index % 2 == 0) {
        return {even_w, even_h};
    }
    return {root_two_smaller(even_w), root_two_smaller(even_h)};
}

void halve_row(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* a = top + 8 * x;  // the pair of pixels above
        const std::uint8_t* b = bottom + 8 * x;
        for (int c = 0; c < 4; ++c) {
            out[4 * x + c] =
                static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
        }
    }
}

void halve(ConstPixelView from, PixelView to) {
    for (int y = 0; y < to.h; ++y) {
        halve_row(from.row(2 * y), from.row(2 * y + 1), to.w, to.row(y));
    }
}

int root_two_smaller(int side) {
    // A level of one pixel's side stays one pixel: the floors of the levels above can leave a
    // tiny plate's level narrower than the crop it has to hold on a screen of a pixel or two.
    return std::max(1, static_cast<int>(side / std::numbers::sqrt2));
}

void shrink_by_root_two(ConstPixelView from, PixelView to) {
    LevelStream stream(from.w, from.h, {1, 1}, [&](int, int y) { return to.row(y); });
    for (int y = 0; y < from.h; ++y) {
        stream.add_row(from.row(y));
    }
}

// Makes one level's rows from the rows of the level it is made from, as they come.
struct LevelStream::Maker {
    explicit Maker(int index) : index(index) {}
    virtual ~Maker() = default;
    Maker(const Maker&) = delete;
    Maker& operator=(const Maker&) = delete;

    // Row y of the level above has come; the rows of this level it completes are handed on.
    virtual void take(int y, const std::uint8_t* row, LevelStream& stream) = 0;

    const int index;

  protected:
    // Where this level's row y is made, then handing it on to the levels made from it.
    std::uint8_t* row_for(LevelStream& stream, int y) const { return stream.place_of(index, y); }
    void made(LevelStream& stream, int y, const std::uint8_t* row) const {
        stream.emit(index, y, row);
    }
};

namespace {

// Catmull-Rom's cubic.
double catmull_rom(double x) {
    x = std::abs(x);
    if (x < 1) {
        return 1 - x * x * (2.5 - 1.5 * x);
    }
    return x < 2 ? 2 - x * (4 + x * (0.5 * x - 2.5)) : 0;
}

// The cubic widened sqrt(2) times reaches 2 sqrt(2) pixels either side of a centre: six pixels
// of the level above, from two before the centre's own to three after it.
constexpr int TAPS = 6;
constexpr int FIRST_TAP = -2;
// Rows of the level above held while an odd level is made: the six a row weighs, and room.
constexpr int HELD_ROWS = 8;

// One axis of an odd level: for each of its pixels, the six pixels of the level above it weighs,
// the edge pixels standing in for those beyond, and their weights.
struct RootTwoAxis {
    std::vector<int> taps;       // TAPS for each pixel, clamped to the level above
    std::vector<float> weights;  // TAPS for each pixel, summing to 1
    std::vector<int> last;       // the last pixel above each pixel needs

    RootTwoAxis(int out, int in)
        : taps(static_cast<std::size_t>(out) * TAPS),
          weights(static_cast<std::size_t>(out) * TAPS),
          last(out) {
        for (int i = 0; i < out; ++i) {
            const double centre = (i + 0.5) * std::numbers::sqrt2 - 0.5;
            const int first = static_cast<int>(std::floor(centre)) + FIRST_TAP;
            double weight[TAPS];
            double total = 0;
            for (int k = 0; k < TAPS; ++k) {
                weight[k] = catmull_rom((first + k - centre) / std::numbers::sqrt2);
                total += weight[k];
            }
            for (int k = 0; k < TAPS; ++k) {
                const std::size_t at = static_cast<std::size_t>(i) * TAPS + k;
                taps[at] = std::clamp(first + k, 0, in - 1);
                weights[at] = static_cast<float>(weight[k] / total);
            }
            last[i] = std::clamp(first + TAPS - 1, 0, in - 1);
        }
    }
};

}  // namespace

// Halves the even level above: each row from the two it covers.
struct LevelStream::Halver final : LevelStream::Maker {
    Halver(int index, int from_w, ScreenSize size)
        : Maker(index), size_(size), top_(static_cast<std::size_t>(from_w) * 4) {}

    void take(int y, const std::uint8_t* row, LevelStream& stream) override {
        if (y / 2 >= size_.h) {
            return;  // the last row of an odd height is left out
        }
        if (y % 2 == 0) {
            std::copy(row, row + top_.size(), top_.begin());
            return;
        }
        std::uint8_t* out = row_for(stream, y / 2);
        halve_row(top_.data(), row, size_.w, out);
        made(stream, y / 2, out);
    }

  private:
    ScreenSize size_;
    std::vector<std::uint8_t> top_;
};

// Resamples the even level above 1/sqrt(2) smaller: each row of the level above is filtered
// across as it comes, and a row of this level is weighed from those once its last one is in.
struct LevelStream::RootTwo final : LevelStream::Maker {
    RootTwo(int index, ScreenSize from, ScreenSize size)
        : Maker(index),
          size_(size),
          across_(size.w, from.w),
          down_(size.h, from.h),
          source_(static_cast<std::size_t>(from.w)),
          held_(static_cast<std::size_t>(size.w) * HELD_ROWS) {}

    void take(int y, const std::uint8_t* row, LevelStream& stream) override {
        for (std::size_t x = 0; x < source_.size(); ++x) {
            Bytes pixel;
            std::memcpy(&pixel, row + 4 * x, sizeof pixel);
            source_[x] = __builtin_convertvector(pixel, Four);
        }
        Four* across = held_row(y);
        for (int x = 0; x < size_.w; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * TAPS;
            Four sum = {};
            for (int k = 0; k < TAPS; ++k) {
                sum += across_.weights[at + k] * source_[across_.taps[at + k]];
            }
            across[x] = sum;
        }
        while (next_ < size_.h && down_.last[next_] <= y) {
            std::uint8_t* out = row_for(stream, next_);
            const std::size_t at = static_cast<std::size_t>(next_) * TAPS;
            const Four* rows[TAPS];
            for (int k = 0; k < TAPS; ++k) {
                rows[k] = held_row(down_.taps[at + k]);
            }
            for (int x = 0; x < size_.w; ++x) {
                Four sum = {};
                for (int k = 0; k < TAPS; ++k) {
                    sum += down_.weights[at + k] * rows[k][x];
                }
                const Bytes bytes = to_bytes(sum);
                std::memcpy(out + 4 * x, &bytes, sizeof bytes);
            }
            made(stream, next_, out);
            ++next_;
        }
    }

  private:
    // A pixel's four channels, filtered together (each channel on its own, as the scalar sums
    // would be: a multiply, then an add, in the same order).
    using Four = float __attribute__((vector_size(16)));
    using Bytes = std::uint8_t __attribute__((vector_size(4)));

    // Each channel rounded to the nearest byte, held to 0 and 255.
    static Bytes to_bytes(Four sum) {
        Four value = sum + 0.5f;
        value = value < 0.0f ? Four{} : value;
        value = value > 255.0f ? Four{} + 255.0f : value;
        return __builtin_convertvector(value, Bytes);
    }

    Four* held_row(int y) { return &held_[static_cast<std::size_t>(y % HELD_ROWS) * size_.w]; }

    ScreenSize size_;
    RootTwoAxis across_;
    RootTwoAxis down_;
    std::vector<Four> source_;  // the row of the level above, as floats
    std::vector<Four> held_;    // the rows of the level above filtered across, the last few
    int next_ = 0;              // the next row of this level to make
};

LevelStream::LevelStream(int w, int h, LevelRange kept, RowPlace place)
    : kept_(kept), place_(std::move(place)) {
    const int count = kept.last + 1;
    makers_.resize(count);
    scratch_.resize(count);
    for (int index = 0; index < count; ++index) {
        sizes_.push_back(level_size(w, h, index));
    }
    for (int index = 1; index < count; ++index) {
        const bool odd = index % 2 == 1;
        if (odd && index < kept.first) {
            continue;  // an odd level is the source of none
        }
        const ScreenSize above = sizes_[odd ? index - 1 : index - 2];
        if (odd) {
            makers_[index] = std::make_unique<RootTwo>(index, above, sizes_[index]);
        } else {
            makers_[index] = std::make_unique<Halver>(index, above.w, sizes_[index]);
        }
    }
    for (int index = 0; index < count; ++index) {
        if (index > 0 && index < kept.first && makers_[index]) {
            scratch_[index].resize(static_cast<std::size_t>(sizes_[index].w) * 4);
        }
    }
}

LevelStream::~LevelStream() = default;

void LevelStream::add_row(const std::uint8_t* row) {
    const int y = rows_in_++;
    if (kept_.first == 0) {
        std::uint8_t* place = place_(0, y);
        if (place != row) {
            std::copy(row, row + static_cast<std::size_t>(sizes_[0].w) * 4, place);
        }
        row = place;
    }
    emit(0, y, row);
}

int LevelStream::rows_in() const {
    return rows_in_;
}

std::uint8_t* LevelStream::place_of(int index, int y) {
    return index >= kept_.first ? place_(index, y) : scratch_[index].data();
}

void LevelStream::emit(int index, int y, const std::uint8_t* row) {
    for (const int below : {index + 1, index + 2}) {
        if (below < static_cast<int>(makers_.size()) && makers_[below] &&
            (below % 2 == 1 ? below - 1 : below - 2) == index) {
            makers_[below]->take(y, row, *this);
        }
    }
}

}  // namespace orvalen
