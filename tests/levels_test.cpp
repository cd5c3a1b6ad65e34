#include "layers/levels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filter_reference.hpp"
#include "fixtures.hpp"
#include "layers/cruise_plate.hpp"
#include "layers/plate.hpp"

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
    const Case cases[] = {
        {{0, 0, 1000, 500}, 1000, 500, 0},   // the screen's own size
        {{0, 0, 1999, 999}, 1000, 500, 0},   // just under twice
        {{0, 0, 2000, 1000}, 1000, 500, 1},  // twice: level 1 has the screen's size
        {{0, 0, 3999, 1999}, 1000, 500, 1}, {{0, 0, 4000, 2000}, 1000, 500, 2},
        {{0, 0, 4000, 1999}, 1000, 500, 1},  // the axis that shrinks least decides
        {{0, 0, 300, 200}, 1000, 500, 0},    // enlarged: the plate itself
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
    const Case cases[] = {
        // A photo at 1080p, a tenth of the size: level 1 only, the plate itself let go.
        {600, 400, 192, 108, {1, 1}, {1}},
        // The shipped plate's shape at 1080p: the plate itself.
        {256, 144, 192, 108, {0, 0}, {0}},
        // 16000 x 9000 at 1080p, a tenth of the size.
        {1600, 900, 192, 108, {2, 2}, {2}},
        // The zoom takes the crop across a level's edge: both levels.
        {440, 248, 200, 112, {0, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levels_needed(c.pw, c.ph, c.w, c.h), c.range) << c.pw << " on " << c.w;
        const Plate plate(make_plate(c.pw, c.ph), {{c.w, c.h}});
        EXPECT_EQ(plate.kept(), c.kept) << c.pw << " on " << c.w;
    }
}

TEST(Levels, APlateServesTheScreensItWasMadeForAndNoLargerOnes) {
    struct Case {
        int pw, ph, w, h;      // the plate and the screen it was made for
        int other_w, other_h;  // a screen that comes later
        bool served;
    };
    const Case cases[] = {
        {600, 400, 192, 108, 192, 108, true},    // its own screen, from level 1
        {600, 400, 192, 108, 96, 54, true},      // a smaller one: level 1 is finer than it asks
        {600, 400, 192, 108, 384, 216, false},   // twice the size asks for the plate itself
        {600, 400, 192, 108, 264, 148, true},    // the largest still served by level 1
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

// The same filter in double precision: each level an exact average of its block of the plate,
// then the triangle filter over the crop's fractional window on that level.
double reference_value(SDL_Surface* plate, int level, PixelRect crop, int w, int h, int i, int j,
                       int byte) {
    const int f = 1 << level;
    const int level_w = plate->w >> level;
    const int level_h = plate->h >> level;
    auto level_value = [&](int x, int y) {
        double sum = 0;
        for (int v = 0; v < f; ++v) {
            for (int u = 0; u < f; ++u) {
                sum += view_of(plate).row(y * f + v)[(x * f + u) * 4 + byte];
            }
        }
        return sum / (f * f);
    };
    const double x = static_cast<double>(crop.x) / f;
    const double y = static_cast<double>(crop.y) / f;
    return testing::filtered_value(level_value, level_w, level_h, x, y, crop.w / double(f),
                                   crop.h / double(f), w, h, i, j);
}

TEST(Levels, ACropFromALevelIsTheFilterOfTheAveragedPlate) {
    // Crops just under, at and beyond the levels' edges, at odd corners; a 64 x 36 screen.
    const int w = 64;
    const int h = 36;
    const PixelRect crops[] = {
        {3, 5, 127, 71},     // under twice: the plate itself
        {4, 2, 128, 72},     // twice: level 1 at the screen's size
        {7, 9, 131, 75},     // level 1, corner and size fractional on it
        {1, 3, 256, 144},    // four times: level 2
        {10, 11, 300, 170},  // level 2, fractional
    };
    SurfacePtr source = make_plate(320, 190);
    // Shown on this screen and on one of its own size, the plate keeps levels 0 to 2.
    const SharedPlate shared = share_plate(make_plate(320, 190), {{w, h}, {320, 190}});
    ASSERT_EQ(shared->kept(), (std::vector<int>{0, 1, 2}));
    for (const PixelRect& crop : crops) {
        const int level = level_for(crop, w, h);
        CruisePlate plate(shared, w, h);
        SurfacePtr screen = make_surface(w, h);
        plate.draw_crop(screen.get(), crop);
        double worst = 0;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                for (int byte = 0; byte < 3; ++byte) {
                    const double exact =
                        reference_value(source.get(), level, crop, w, h, i, j, byte);
                    worst = std::max(worst,
                                     std::abs(view_of(screen.get()).row(j)[i * 4 + byte] - exact));
                }
            }
        }
        EXPECT_LE(worst, 1.5) << crop << " from level " << level;
    }
}

}  // namespace
}  // namespace orvalen
