#include <gtest/gtest.h>

#include "shell/wayland/buffer_ledger.hpp"
#include "shell/wayland/native_choice.hpp"
#include "shell/wayland/surface_scale.hpp"

namespace orvalen {
namespace {

TEST(NativeWayland, IsSpokenWhereACompositorIsNamedAndNoOtherDriverAsked) {
    struct Case {
        const char* name;
        const char *display, *socket, *driver, *handed;
        bool native;
    };
    const Case cases[] = {
        {"a compositor named", "wayland-1", nullptr, nullptr, nullptr, true},
        {"a socket handed over", nullptr, "5", nullptr, nullptr, true},
        {"SDL asked for Wayland", "wayland-1", nullptr, "wayland", nullptr, true},
        {"Wayland first in SDL's list", "wayland-1", nullptr, "wayland,x11", nullptr, true},
        {"SDL asked for X (Xwayland)", "wayland-1", nullptr, "x11", nullptr, false},
        {"X first in SDL's list", "wayland-1", nullptr, "x11,wayland", nullptr, false},
        {"an empty driver is no wish", "wayland-1", nullptr, "", nullptr, true},
        {"no compositor named", nullptr, nullptr, nullptr, nullptr, false},
        {"Wayland asked for by name, no compositor named", nullptr, nullptr, "wayland", nullptr,
         true},
        {"X asked for, no compositor named", nullptr, nullptr, "x11", nullptr, false},
        {"an empty name names none", "", nullptr, nullptr, nullptr, false},
        {"a daemon's X window", "wayland-1", nullptr, nullptr, "0x400001", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wants_native_wayland(c.display, c.socket, c.driver, c.handed), c.native)
            << c.name;
    }
}

TEST(SurfaceScale, TheBufferHasTheOutputsPhysicalPixels) {
    struct Case {
        const char* name;
        ScreenSize points;
        int scale, fraction;
        ScreenSize pixels;
    };
    const Case cases[] = {
        {"one pixel a point", {1280, 720}, 1, 0, {1280, 720}},
        {"scale 2", {1280, 720}, 2, 0, {2560, 1440}},
        {"scale 1.5 in 120ths", {1920, 1080}, 1, 180, {2880, 1620}},
        {"the fraction wins over the integer scale", {1920, 1080}, 2, 180, {2880, 1620}},
        {"scale 1.25 rounds half away from zero", {1101, 641}, 1, 150, {1376, 801}},
        {"no scale told yet", {1100, 640}, 0, 0, {1100, 640}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buffer_pixels(c.points, c.scale, c.fraction), c.pixels) << c.name;
    }
    EXPECT_EQ(surface_scale({1, 2}, 1), 2) << "on two outputs: the finer one's";
    EXPECT_EQ(surface_scale({}, 3), 3) << "on none yet";
    EXPECT_EQ(surface_scale({}, 0), 1) << "never below one";
}

// Two buffers taking turns while the compositor holds the one it shows, as on sway; a third
// when it holds both.
TEST(BufferLedger, ABufferThatMissedFramesGetsTheirChangesBeforeItIsDrawnOn) {
    BufferLedger ledger;
    const int a = ledger.add();
    const int b = ledger.add();
    EXPECT_TRUE(ledger.lacks_whole(a) && ledger.lacks_whole(b)) << "new buffers hold nothing";

    ledger.drawn(a, nullptr);  // the first frame, whole
    EXPECT_FALSE(ledger.lacks_whole(a));
    EXPECT_TRUE(ledger.lacks_whole(b));
    EXPECT_EQ(ledger.pick({true, false}), b) << "the one the compositor holds is never picked";
    EXPECT_EQ(ledger.pick({true, true}), std::nullopt);

    ledger.caught_up(b);  // the whole frame copied into b
    const std::vector<PixelRect> stars = {{10, 10, 2, 2}, {40, 20, 2, 2}};
    ledger.drawn(b, &stars);
    EXPECT_EQ(ledger.lacks(a), stars) << "a missed the frame drawn in b";
    const std::vector<PixelRect> more = {{70, 30, 2, 2}};
    ledger.drawn(b, &more);  // a still held: b again
    const std::vector<PixelRect> both = {{10, 10, 2, 2}, {40, 20, 2, 2}, {70, 30, 2, 2}};
    EXPECT_EQ(ledger.lacks(a), both) << "the changes of every frame missed, in order";
    EXPECT_EQ(ledger.pick({false, false}), b) << "the one that lacks least";

    const int c = ledger.add();
    EXPECT_EQ(ledger.pick({true, true, false}), c);
    ledger.drawn(a, nullptr);  // a crop change: every other buffer lacks everything
    EXPECT_TRUE(ledger.lacks_whole(b) && ledger.lacks_whole(c));

    ledger.lose_all();
    EXPECT_TRUE(ledger.lacks_whole(a)) << "a new size";
}

TEST(BufferLedger, TooManyRectanglesMissedAreTakenForTheWholeFrame) {
    BufferLedger ledger;
    const int a = ledger.add();
    const int b = ledger.add();
    ledger.drawn(a, nullptr);
    ledger.caught_up(b);
    const std::vector<PixelRect> one = {{0, 0, 1, 1}};
    for (std::size_t i = 0; i < BufferLedger::MOST_RECTS; ++i) {
        ledger.drawn(b, &one);
    }
    EXPECT_FALSE(ledger.lacks_whole(a));
    ledger.drawn(b, &one);
    EXPECT_TRUE(ledger.lacks_whole(a));
    EXPECT_TRUE(ledger.lacks(a).empty());
}

}  // namespace
}  // namespace orvalen
