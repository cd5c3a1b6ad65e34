#include "shell/pixel_scale.hpp"

#include <gtest/gtest.h>

namespace orvalen {
namespace {

TEST(PixelScale, ViewsThatMeetInPointsMeetInPixels) {
    struct Case {
        const char* name;
        PixelRect place;
        ScreenSize points, frame;
        PixelRect pixels;
    };
    const Case cases[] = {
        {"the whole window", {0, 0, 1280, 720}, {1280, 720}, {2560, 1440}, {0, 0, 2560, 1440}},
        {"the right half", {640, 0, 640, 720}, {1280, 720}, {2560, 1440}, {1280, 0, 1280, 1440}},
        // Thirds of 1000 points in 1500 pixels: 333 and 667 points land between pixels, and
        // each view ends where the next begins.
        {"the first third", {0, 0, 333, 10}, {1000, 10}, {1500, 15}, {0, 0, 499, 15}},
        {"the second third", {333, 0, 334, 10}, {1000, 10}, {1500, 15}, {499, 0, 501, 15}},
        {"the last third", {667, 0, 333, 10}, {1000, 10}, {1500, 15}, {1000, 0, 500, 15}},
        {"one pixel a point", {7, 9, 100, 50}, {640, 480}, {640, 480}, {7, 9, 100, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_pixels(c.place, c.points, c.frame), c.pixels) << c.name;
    }
}

}  // namespace
}  // namespace orvalen
