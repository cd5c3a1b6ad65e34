#include "layers/crop_path.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace orvalen {
namespace {

TEST(CropPath, WorkedCases) {
    struct Case {
        int pw, ph, w, h;
        double t;
        PixelRect crop;
    };
    const Case cases[] = {
        {2048, 1152, 1280, 720, 0, {93, 20, 1861, 1047}},
        {2048, 1152, 1280, 720, 2, {101, 24, 1853, 1042}},
        {2048, 1152, 1280, 720, 32, {149, 17, 1821, 1024}},
        {2048, 1152, 1280, 720, 60, {56, 0, 1920, 1080}},  // held against the top edge
        {2048, 1152, 1280, 720, 62, {51, 0, 1922, 1081}},
        // A plate of the screen's size: every crop is smaller, so every frame enlarges.
        {1280, 720, 1280, 720, 0, {58, 13, 1163, 654}},
        // Another aspect: the width sets the scale, the crop has room to move up and down.
        {2048, 1152, 1280, 1024, 0, {369, 20, 1309, 1047}},
        {2048, 1152, 1920, 1080, 60, {56, 0, 1920, 1080}},  // exactly the screen's size
        {2048, 1152, 1920, 1080, 62, {51, 0, 1922, 1081}},
        // A plate smaller than the screen is enlarged.
        {640, 360, 1280, 720, 0, {29, 6, 581, 327}},
        // The smallest plate: the crop is held at two pixels.
        {2, 2, 1280, 720, 0, {0, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CropPath(c.pw, c.ph, c.w, c.h).at(c.t), c.crop)
            << c.pw << "x" << c.ph << " on " << c.w << "x" << c.h << " at t = " << c.t;
    }
}

TEST(CropPath, RestsAgainstTheTopWhileTheWaveAsksForMore) {
    const CropPath path(2048, 1152, 1280, 720);
    EXPECT_GT(path.at(39.8).y, 0);
    for (double t : {40.3, 50.0, 60.0, 70.0, 80.0}) {
        EXPECT_EQ(path.at(t).y, 0) << t;
    }
    EXPECT_GT(path.at(80.5).y, 0);
}

TEST(CropPath, StaysInsideThePlate) {
    for (const auto& [pw, ph, w, h] : {std::tuple{2048, 1152, 1280, 720},
                                       {1280, 720, 1920, 1080},
                                       {3000, 900, 800, 800},
                                       {7, 3, 160, 90}}) {
        const CropPath path(pw, ph, w, h);
        for (double t = 0; t < 400; t += 0.37) {
            const PixelRect crop = path.at(t);
            ASSERT_GE(crop.x, 0);
            ASSERT_GE(crop.y, 0);
            ASSERT_LE(crop.x + crop.w, pw);
            ASSERT_LE(crop.y + crop.h, ph);
            ASSERT_GE(crop.w, 2);
            ASSERT_GE(crop.h, 2);
        }
    }
}

}  // namespace
}  // namespace orvalen
