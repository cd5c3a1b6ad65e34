#include "layers/levels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "filter_reference.hpp"
#include "fixtures.hpp"
#include "layers/cruise_plate.hpp"
#include "layers/plate.hpp"
#include "layers/resize.hpp"

namespace orvalen {
namespace {

using testing::make_plate;
using testing::make_surface;

TEST(Levels, TheDeepestLevelThatStillCoversTheScreen) {
    struct Case {
        PixelRect crop;
        int w, h;
        int level;
    };
    // Level i covers the screen while the crop is at least 2^(i/2) times the screen's size.
    const Case cases[] = {
        {{0, 0, 1000, 500}, 1000, 500, 0},  // the screen's own size
        {{0, 0, 1414, 707}, 1000, 500, 0},  // just under sqrt(2) times
        {{0, 0, 1415, 708}, 1000, 500, 1},  // just over: level 1 still covers the screen
        {{0, 0, 1999, 999}, 1000, 500, 1},
        {{0, 0, 2000, 1000}, 1000, 500, 2},  // twice: level 2 has the screen's size
        {{0, 0, 2828, 1414}, 1000, 500, 2},  // just under 2 sqrt(2) times
        {{0, 0, 2829, 1415}, 1000, 500, 3},
        {{0, 0, 4000, 2000}, 1000, 500, 4},
        {{0, 0, 4000, 1414}, 1000, 500, 2},  // the axis that shrinks least decides
        {{0, 0, 300, 200}, 1000, 500, 0},    // enlarged: the plate itself
        // The largest crop on the smallest screen: 2^30 sqrt(2) fits in it, 2^31 does not.
        {{0, 0, 2147483647, 2147483647}, 1, 1, 61},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(level_for(c.crop, c.w, c.h), c.level) << c.crop << " on " << c.w << "x" << c.h;
    }
}

TEST(Levels, AScreenKeepsOnlyTheLevelsItUses) {
    struct Case {
        int pw, ph, w, h;
        LevelRange range;
        std::vector<int> kept;
    };
    // The crops range from 1.065 to 1.135 times smaller than the plate's cover of the screen.
    const Case cases[] = {
        // The shipped plate's shape at 1080p, a tenth of the size: the crop is 1.76 to 1.88
        // times the screen, so the level sqrt(2) smaller alone; the plate itself let go.
        {384, 216, 192, 108, {1, 1}, {1}},
        // A photo at 1080p: 2.75 to 2.93 times, either side of 2 sqrt(2).
        {600, 400, 192, 108, {2, 3}, {2, 3}},
        // 16000 x 9000 at 1080p: 7.3 to 7.8 times, so level 5, made from level 4.
        {1600, 900, 192, 108, {5, 5}, {5}},
        // 1.17 to 1.25 times: the plate itself.
        {256, 144, 192, 108, {0, 0}, {0}},
        // Across sqrt(2) and across 2.
        {300, 170, 192, 108, {0, 1}, {0, 1}},
        {440, 248, 200, 112, {1, 2}, {1, 2}},
        // A tiny plate on a one-pixel screen: level 4 is a pixel wide, and level 5 below it too.
        {7, 7, 1, 1, {5, 5}, {5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levels_needed(c.pw, c.ph, c.w, c.h), c.range) << c.pw << " on " << c.w;
        const SharedPlate plate = share_plate(make_plate(c.pw, c.ph), {{c.w, c.h}});
        EXPECT_EQ(plate->kept(), c.kept) << c.pw << " on " << c.w;
        for (const int index : plate->kept()) {
            const ConstPixelView level = plate->level(index).pixels;
            EXPECT_TRUE(level.w > 0 && level.h > 0) << c.pw << ", level " << index;
        }
    }
}

TEST(Levels, APlateServesTheScreensItWasMadeForAndNoLargerOnes) {
    struct Case {
        int pw, ph, w, h;      // the plate and the screen it was made for
        int other_w, other_h;  // a screen that comes later
        bool served;
    };
    const Case cases[] = {
        {600, 400, 192, 108, 192, 108, true},    // its own screen, from levels 2 and 3
        {600, 400, 192, 108, 96, 54, true},      // a smaller one: finer levels than it asks
        {600, 400, 192, 108, 384, 216, false},   // twice the size asks for the plate itself
        {600, 400, 192, 108, 264, 148, true},    // the largest still served by level 2
        {600, 400, 192, 108, 265, 149, false},   // one more pixel crosses the level's edge
        {256, 144, 192, 108, 1920, 1080, true},  // the plate itself is kept: nothing is finer
    };
    for (const Case& c : cases) {
        const Plate plate(make_plate(c.pw, c.ph), {{c.w, c.h}});
        EXPECT_EQ(plate.serves({{c.w, c.h}, {c.other_w, c.other_h}}), c.served)
            << c.pw << "x" << c.ph << " made for " << c.w << ", then " << c.other_w;
    }
}

TEST(Levels, HalvingAveragesFourPixels) {
    SurfacePtr from = make_surface(5, 3);  // odd sides: the last column and row are dropped
    const PixelView pixels = view_of(from.get());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 20; ++x) {
            pixels.row(y)[x] = static_cast<std::uint8_t>(x * 13 + y * 50);
        }
    }
    SurfacePtr to = make_surface(2, 1);
    halve(view_of(from.get()), view_of(to.get()));
    for (int i = 0; i < 8; ++i) {
        const int x = (i / 4) * 8 + i % 4;
        const int sum =
            pixels.row(0)[x] + pixels.row(0)[x + 4] + pixels.row(1)[x] + pixels.row(1)[x + 4];
        EXPECT_EQ(view_of(to.get()).row(0)[i], (sum + 2) / 4) << "byte " << i;
    }
}

TEST(Levels, LevelsMadeRowByRowAreTheLevelsMadeWhole) {
    // The levels made whole, one from another (even ones halved, odd ones resampled), against
    // those a LevelStream makes as the plate's rows come: odd sides, ranges that keep the plate
    // itself or start deep, and a tiny plate whose deepest levels are a pixel wide.
    struct Case {
        int pw, ph;
        LevelRange kept;
    };
    const Case cases[] = {
        {97, 61, {0, 0}},   {97, 61, {0, 3}},  {97, 61, {1, 1}}, {203, 117, {2, 3}},
        {203, 117, {5, 5}}, {160, 90, {3, 6}}, {7, 7, {5, 5}},   {2, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<SurfacePtr> whole;
        whole.push_back(make_plate(c.pw, c.ph));
        for (int index = 1; index <= c.kept.last; ++index) {
            const ScreenSize size = level_size(c.pw, c.ph, index);
            whole.push_back(make_surface(size.w, size.h));
            if (index % 2 == 0) {
                halve(view_of(whole[index - 2].get()), view_of(whole[index].get()));
            } else {
                shrink_by_root_two(view_of(whole[index - 1].get()), view_of(whole[index].get()));
            }
        }
        std::vector<std::vector<std::uint8_t>> streamed(c.kept.last + 1);
        std::vector<std::vector<bool>> made(c.kept.last + 1);
        for (int index = c.kept.first; index <= c.kept.last; ++index) {
            streamed[index].assign(static_cast<std::size_t>(whole[index]->w) * whole[index]->h * 4,
                                   0);
            made[index].assign(whole[index]->h, false);
        }
        {
            LevelStream stream(c.pw, c.ph, c.kept, [&](int index, int y) {
                EXPECT_TRUE(index >= c.kept.first && index <= c.kept.last) << index;
                made[index][y] = true;
                return &streamed[index][static_cast<std::size_t>(y) * whole[index]->w * 4];
            });
            const ConstPixelView plate = view_of(whole[0].get());
            for (int y = 0; y < plate.h; ++y) {
                stream.add_row(plate.row(y));
            }
        }
        for (int index = c.kept.first; index <= c.kept.last; ++index) {
            const ConstPixelView level = view_of(whole[index].get());
            for (int y = 0; y < level.h; ++y) {
                ASSERT_TRUE(made[index][y]) << c.pw << "x" << c.ph << " level " << index;
                ASSERT_TRUE(std::equal(level.row(y), level.row(y) + level.w * 4,
                                       &streamed[index][static_cast<std::size_t>(y) * level.w * 4]))
                    << c.pw << "x" << c.ph << " level " << index << " row " << y;
            }
        }
    }
}

TEST(Levels, AFlatColourStaysThatColourOnEveryLevel) {
    SurfacePtr flat = make_surface(131, 77);
    const PixelView pixels = view_of(flat.get());
    for (int y = 0; y < pixels.h; ++y) {
        for (int i = 0; i < pixels.w * 4; ++i) {
            pixels.row(y)[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 37 + 90 * (i % 4));
        }
    }
    const SharedPlate plate = share_plate(std::move(flat), {{16, 9}, {131, 77}});
    for (const int index : plate->kept()) {
        const ConstPixelView level = plate->level(index).pixels;
        for (int y = 0; y < level.h; ++y) {
            for (int i = 0; i < level.w * 4; ++i) {
                ASSERT_EQ(level.row(y)[i], i % 4 == 3 ? 255 : 37 + 90 * (i % 4))
                    << "level " << index << " (" << i / 4 << ", " << y << ")";
            }
        }
    }
}

// Catmull-Rom's cubic, the odd levels' filter.
double catmull_rom(double x) {
    x = std::abs(x);
    if (x < 1) {
        return 1 - x * x * (2.5 - 1.5 * x);
    }
    return x < 2 ? 2 - x * (4 + x * (0.5 * x - 2.5)) : 0;
}

// One axis of an odd level: pixel i of `out` is centred on (i + 0.5) sqrt(2) - 0.5 of the `in`
// pixels above, weighing them by the cubic widened sqrt(2) times, normalised, the edge pixels
// standing in for those beyond them.
std::vector<std::pair<int, double>> root_two_weights(int i, int in) {
    const double centre = (i + 0.5) * std::numbers::sqrt2 - 0.5;
    std::vector<std::pair<int, double>> weights;
    double total = 0;
    for (int a = static_cast<int>(std::floor(centre)) - 3; a <= centre + 3; ++a) {
        const double weight = catmull_rom((a - centre) / std::numbers::sqrt2);
        weights.emplace_back(std::clamp(a, 0, in - 1), weight);
        total += weight;
    }
    for (auto& weight : weights) {
        weight.second /= total;
    }
    return weights;
}

// The levels as their definition says, in double precision: an even level the exact average of
// its block of the plate, an odd one the cubic over the even level above (whose overshoot at a
// sharp edge a byte cannot hold).
class ExactLevel {
  public:
    ExactLevel(SDL_Surface* plate, int index, int byte)
        : plate_(plate), index_(index), byte_(byte) {}

    int width() const { return side(plate_->w); }
    int height() const { return side(plate_->h); }

    double operator()(int x, int y) const {
        if (index_ % 2 == 0) {
            return block_average(x, y, 1 << (index_ / 2));
        }
        const ExactLevel above(plate_, index_ - 1, byte_);
        double sum = 0;
        for (const auto& [b, wy] : root_two_weights(y, above.height())) {
            for (const auto& [a, wx] : root_two_weights(x, above.width())) {
                sum += wx * wy * above(a, b);
            }
        }
        return std::clamp(sum, 0.0, 255.0);  // what a byte of the level can hold
    }

  private:
    int side(int plate_side) const {
        const int even = plate_side >> (index_ / 2);
        return index_ % 2 == 0 ? even : static_cast<int>(even / std::numbers::sqrt2);
    }
    double block_average(int x, int y, int f) const {
        double sum = 0;
        for (int v = 0; v < f; ++v) {
            for (int u = 0; u < f; ++u) {
                sum += view_of(plate_).row(y * f + v)[(x * f + u) * 4 + byte_];
            }
        }
        return sum / (f * f);
    }

    SDL_Surface* plate_;
    int index_;
    int byte_;
};

TEST(Levels, ACropFromALevelIsTheFilterOfThatLevel) {
    // Crops just under, at and beyond the levels' edges, at odd corners; a 64 x 36 screen.
    const int w = 64;
    const int h = 36;
    const PixelRect crops[] = {
        {3, 5, 89, 50},      // under sqrt(2) times: the plate itself
        {4, 2, 91, 51},      // just over: level 1, the first odd one
        {7, 9, 117, 66},     // level 1, corner and size fractional on it
        {4, 2, 128, 72},     // twice: level 2 at the screen's size
        {7, 9, 131, 75},     // level 2, fractional
        {1, 3, 182, 103},    // level 3, made from level 2
        {10, 11, 256, 150},  // level 4
    };
    SurfacePtr source = make_plate(320, 190);
    // Shown on this screen and on one of its own size, the plate keeps levels 0 to 4.
    const SharedPlate shared = share_plate(make_plate(320, 190), {{w, h}, {320, 190}});
    ASSERT_EQ(shared->kept(), (std::vector<int>{0, 1, 2, 3, 4}));
    for (const PixelRect& crop : crops) {
        const int level = level_for(crop, w, h);
        CruisePlate plate(shared, w, h);
        SurfacePtr screen = make_surface(w, h);
        plate.draw_crop(screen.get(), crop);
        const double f = level_factor(level);
        double worst = 0;
        for (int byte = 0; byte < 3; ++byte) {
            const ExactLevel exact(source.get(), level, byte);
            for (int j = 0; j < h; ++j) {
                for (int i = 0; i < w; ++i) {
                    const double expected =
                        testing::filtered_value(exact, exact.width(), exact.height(), crop.x / f,
                                                crop.y / f, crop.w / f, crop.h / f, w, h, i, j);
                    worst = std::max(
                        worst, std::abs(view_of(screen.get()).row(j)[i * 4 + byte] - expected));
                }
            }
        }
        EXPECT_LE(worst, 1.5) << crop << " from level " << level;
    }
}

// A plate of one grey pattern, a function of the column and the row.
template <typename Grey>
SurfacePtr pattern_plate(int w, int h, const Grey& grey) {
    SurfacePtr plate = make_surface(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = grey(x, y);
            testing::pixel_at(plate.get(), x, y) = SDL_MapRGB(plate->format, v, v, v);
        }
    }
    return plate;
}

// The mean step in grey between horizontal neighbours: how sharp the picture's edges are.
double mean_step(SDL_Surface* screen) {
    double sum = 0;
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 1; x < screen->w; ++x) {
            sum += std::abs(testing::rgb_at(screen, x, y).g - testing::rgb_at(screen, x - 1, y).g);
        }
    }
    return sum / (screen->h * (screen->w - 1));
}

TEST(Levels, TheShippedPlateAt1080pIsAsSharpFromItsOddLevelAsFromItself) {
    // The 4K plate on a 1080p screen is drawn from level 1, 2715 x 1527; the picture must not
    // come out softer than the same crops resized from the plate itself.
    SurfacePtr shipped = load_plate(ORVALEN_SHIPPED_PLATE, testing::SCREEN_FORMAT);
    SurfacePtr copy = make_surface(shipped->w, shipped->h);
    ASSERT_EQ(SDL_BlitSurface(shipped.get(), nullptr, copy.get(), nullptr), 0);
    const SharedPlate shared = share_plate(std::move(shipped), {{1920, 1080}});
    ASSERT_EQ(shared->kept(), std::vector<int>{1});
    CruisePlate plate(shared, 1920, 1080);
    SurfacePtr from_level = make_surface(1920, 1080);
    SurfacePtr from_plate = make_surface(1920, 1080);
    for (const double t : {2.0, 32.0, 62.0}) {
        const PixelRect crop = plate.path().at(t);
        plate.draw_crop(from_level.get(), crop);
        Resizer().resize(view_of(copy.get()), crop, view_of(from_plate.get()));
        EXPECT_GE(mean_step(from_level.get()), mean_step(from_plate.get())) << "t = " << t;
    }
}

TEST(Levels, OnePixelStripesThroughAnOddLevelShrinkToAnEvenGrey) {
    // Finer than the level can hold: averaged away, not folded into false bands (a level that
    // samples the plate leaves bands of 80 grey levels). Shrunk 1.82 times, from level 1.
    const int w = 192;
    const int h = 108;
    const SharedPlate stripes = share_plate(
        pattern_plate(384, 216, [](int x, int) { return x % 2 == 0 ? 255 : 0; }), {{w, h}});
    ASSERT_EQ(stripes->kept(), std::vector<int>{1});
    CruisePlate plate(stripes, w, h);
    SurfacePtr screen = make_surface(w, h);
    plate.draw_crop(screen.get(), {3, 4, 350, 197});
    double sum = 0;
    double squares = 0;
    for (int x = 4; x < w - 4; ++x) {
        const double value = testing::rgb_at(screen.get(), x, h / 2).g;
        sum += value;
        squares += value * value;
    }
    const double mean = sum / (w - 8);
    EXPECT_NEAR(mean, 127.5, 2);
    EXPECT_LT(std::sqrt(squares / (w - 8) - mean * mean), 16);
}

}  // namespace
}  // namespace orvalen
