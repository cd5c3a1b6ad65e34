/*
 * Checks the star list and the squares drawn from it. The list fixes each star's start, phase,
 * size and speed for one screen size; a star and a time then give a clipped rectangle and an
 * alpha. The first tests pin the list's values, the later ones the drift, the wrap and the
 * clipping.
 */
#include "layers/stars.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace orvalen {
namespace {

TEST(Stars, CountRangesAndSides) {
    const StarList list(1280, 720);
    ASSERT_EQ(list.stars().size(), 170u);
    int ones = 0;
    for (const Star& star : list.stars()) {
        EXPECT_GE(star.x0, 0);
        EXPECT_LT(star.x0, 1280);
        EXPECT_GE(star.y, 0);
        EXPECT_LT(star.y, 720);
        EXPECT_GE(star.ph, 0);
        EXPECT_LT(star.ph, 6.28);
        EXPECT_TRUE(star.sz == 1 || star.sz == 2);
        EXPECT_GE(star.sp, 0.25);
        EXPECT_LT(star.sp, 0.8);
        ones += star.sz == 1 ? 1 : 0;
    }
    // Two in three are one pixel: 113 expected, and a fair draw stays well within this.
    EXPECT_GT(ones, 90);
    // 170 draws at two in three have a standard deviation of about 6, so both bounds lie more than
    // three deviations from 113.
    EXPECT_LT(ones, 136);
}

TEST(Stars, SameFractionsOnEveryScreen) {
    const StarList small(160, 90);
    const StarList large(3840, 2160);
    for (std::size_t i = 0; i < small.stars().size(); ++i) {
        const Star& a = small.stars()[i];
        const Star& b = large.stars()[i];
        // Positions scale with the screen, so their fractions may differ by rounding; phase, size
        // in pixels and speed do not scale and must match exactly.
        EXPECT_DOUBLE_EQ(a.x0 / 160, b.x0 / 3840);
        EXPECT_DOUBLE_EQ(a.y / 90, b.y / 2160);
        EXPECT_EQ(a.ph, b.ph);
        EXPECT_EQ(a.sz, b.sz);
        EXPECT_EQ(a.sp, b.sp);
    }
}

TEST(Stars, SameListOnEveryBuild) {
    // Worked out by hand from the Mersenne Twister's definition (seed 509, 32-bit outputs over
    // 2^32, the three-way choice by remainder): a change of generator, draw order or arithmetic
    // shows here.
    constexpr double FIRST_X0 = 755.8730528689921, FIRST_Y = 102.00967267155647;
    constexpr double FIRST_PH = 1.5755155854206533, FIRST_SP = 0.6382107808720321;
    constexpr int FIRST_SZ = 1;
    constexpr double LAST_X0 = 568.191394675523, LAST_SP = 0.3407660215976648;
    const StarList list(1000, 1000);
    const Star& first = list.stars()[0];
    const Star& last = list.stars()[169];
    EXPECT_DOUBLE_EQ(first.x0, FIRST_X0);
    EXPECT_DOUBLE_EQ(first.y, FIRST_Y);
    EXPECT_DOUBLE_EQ(first.ph, FIRST_PH);
    EXPECT_EQ(first.sz, FIRST_SZ);
    EXPECT_DOUBLE_EQ(first.sp, FIRST_SP);
    EXPECT_DOUBLE_EQ(last.x0, LAST_X0);
    EXPECT_DOUBLE_EQ(last.sp, LAST_SP);
}

TEST(StarSquare, DriftWrapAlphaAndClipping) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        const char* name;
        Star star;
        double t;
        int w, h;
        PixelRect rect;
        // Compared only when not negative: -1 marks a row about position alone.
        int alpha;
    };
    // With sp 0.5 a star moves left 1.5 pixels a second: from 10 it reaches -5 at t = 10, which
    // wraps to 1275 on 1280 columns. From 100.5 it stands at 100.05 after 0.3 s, still column 100,
    // and at 99.99 after 0.34 s, column 99. Alpha is not linear in v: 0.5 gives 33, not 49, the
    // midpoint of 18 and 80.
    const Case cases[] = {
        {"at rest, v = 0.5", {10.7, 20.2, 0, 1, 0.5}, 0, 1280, 720, {10, 20, 1, 1}, 33},
        {"brightest", {10, 20, pi / 2, 2, 0.5}, 0, 1280, 720, {10, 20, 2, 2}, 80},
        {"dimmest", {10, 20, 3 * pi / 2, 1, 0.5}, 0, 1280, 720, {10, 20, 1, 1}, 18},
        {"wraps to the right edge", {10, 5, 0, 1, 0.5}, 10, 1280, 720, {1275, 5, 1, 1}, -1},
        {"still between whole steps", {100.5, 5, 0, 1, 0.5}, 0.3, 1280, 720, {100, 5, 1, 1}, -1},
        {"one column left", {100.5, 5, 0, 1, 0.5}, 0.34, 1280, 720, {99, 5, 1, 1}, -1},
        {"two pixels on the last column", {159.5, 40, 0, 2, 0.5}, 0, 160, 90, {159, 40, 1, 2}, -1},
        {"two pixels on the last row", {40, 89.9, 0, 2, 0.5}, 0, 160, 90, {40, 89, 2, 1}, -1},
        // Just below a multiple of the width, the remainder plus the width rounds to the width.
        {"a hair below the wrap", {0, 5, 0, 2, 0.5}, 1e-20, 160, 90, {160, 5, 0, 2}, -1},
    };
    for (const Case& c : cases) {
        const Square square = star_square(c.star, c.t, c.w, c.h);
        EXPECT_EQ(square.rect, c.rect) << c.name;
        if (c.alpha >= 0) {
            EXPECT_EQ(square.alpha, c.alpha) << c.name;
        }
    }
}

TEST(StarSquare, NeverLeavesTheScreen) {
    const StarList list(160, 90);
    // A star with sp 0.5 drifts nearly 19 screen widths in this time. A square of width 0 at x =
    // 160 still passes, as 160 + 0 is within the limit.
    for (double t = 0; t < 2000; t += 1.37) {
        std::vector<Square> squares;
        list.squares(t, squares);
        for (const Square& square : squares) {
            ASSERT_GE(square.rect.x, 0);
            ASSERT_LE(square.rect.x + square.rect.w, 160);
            ASSERT_LE(square.rect.y + square.rect.h, 90);
            ASSERT_GE(square.alpha, 18);
            ASSERT_LE(square.alpha, 80);
        }
    }
}

}  // namespace
}  // namespace orvalen
