#include "layers/twinkle.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "fixtures.hpp"

namespace orvalen {
namespace {

// The blend as it is defined, source x a / 255 + destination x (1 - a / 255), to the nearest
// whole value: 255 is odd, so no blend lies exactly halfway.
Uint8 defined_blend(int source, int destination, int a) {
    return static_cast<Uint8>(std::lround(source * (a / 255.0) + destination * (1 - a / 255.0)));
}

using testing::make_plate;
using testing::pixel_at;
using testing::Rgb;
using testing::rgb_at;

// The plain way: a transparent overlay, each square filled over the earlier ones, blended
// over the screen pixel by pixel.
void blend_full_overlay(const Twinkle& twinkle, SDL_Surface* screen, double t) {
    std::vector<int> overlay(static_cast<std::size_t>(screen->w) * screen->h, 0);
    std::vector<Square> squares;
    twinkle.list().squares(t, squares);
    for (const Square& square : squares) {
        for (int y = square.rect.y; y < square.rect.y + square.rect.h; ++y) {
            for (int x = square.rect.x; x < square.rect.x + square.rect.w; ++x) {
                overlay[y * screen->w + x] = square.alpha;
            }
        }
    }
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            const int alpha = overlay[y * screen->w + x];
            if (alpha != 0) {
                Uint8 r, g, b;
                SDL_GetRGB(pixel_at(screen, x, y), screen->format, &r, &g, &b);
                pixel_at(screen, x, y) =
                    SDL_MapRGB(screen->format, defined_blend(Twinkle::RED, r, alpha),
                               defined_blend(Twinkle::GREEN, g, alpha),
                               defined_blend(Twinkle::BLUE, b, alpha));
            }
        }
    }
}

TEST(TwinkleStep, EqualsAFullOverlay) {
    Twinkle twinkle(160, 90);
    int overlaps = 0;
    for (double t : {0.0, 7.3, 60.0, 100.1, 333.3}) {
        SurfacePtr background = make_plate(160, 90);
        SurfacePtr fast = make_plate(160, 90);
        SurfacePtr plain = make_plate(160, 90);
        twinkle.step(fast.get(), t);
        blend_full_overlay(twinkle, plain.get(), t);
        EXPECT_EQ(testing::count_differences(fast.get(), plain.get(), "twinkle"), 0) << t;

        std::vector<Square> squares;
        twinkle.list().squares(t, squares);
        std::vector<int> cover(160 * 90, 0);
        for (const Square& square : squares) {
            for (int y = square.rect.y; y < square.rect.y + square.rect.h; ++y) {
                for (int x = square.rect.x; x < square.rect.x + square.rect.w; ++x) {
                    overlaps += cover[y * 160 + x]++ > 0 ? 1 : 0;
                }
            }
        }
        // Pixels no square covers are left as they were.
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 160; ++x) {
                if (cover[y * 160 + x] == 0) {
                    ASSERT_EQ(pixel_at(fast.get(), x, y), pixel_at(background.get(), x, y));
                }
            }
        }
    }
    // The case must hold overlapping squares, or it proves nothing about which one shows.
    EXPECT_GT(overlaps, 0);
}

TEST(TwinkleStep, BrightestOverBlackAndAnyPixelMovesAtMostAlphaOfTheWay) {
    EXPECT_EQ(blend_channel(255, 0, 80), 80);
    EXPECT_NEAR(blend_channel(252, 0, 80), 79, 1);
    EXPECT_NEAR(blend_channel(240, 0, 80), 75, 1);
    for (int destination : {0, 37, 128, 250, 255}) {
        for (int alpha : {18, 33, 79, 80}) {
            const int mixed = blend_channel(240, static_cast<std::uint8_t>(destination),
                                            static_cast<std::uint8_t>(alpha));
            EXPECT_LE(std::abs(mixed - destination),
                      std::abs(240 - destination) * alpha / 255.0 + 1);
        }
    }
}

}  // namespace
}  // namespace orvalen
