/*
 * Checks the choices native Wayland output rests on, fed with plain values so that no compositor
 * is needed: whether to speak Wayland, how many pixels a buffer gets, which buffer to draw on and
 * what it lacks, how changes are merged into damage, and when a new shape is taken. The ledger and
 * the settled shape keep state between calls, so their tests are sequences whose order matters;
 * the others are mostly tables of independent rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "layers/stars.hpp"
#include "shell/wayland/buffer_ledger.hpp"
#include "shell/wayland/damage.hpp"
#include "shell/wayland/native_choice.hpp"
#include "shell/wayland/surface_scale.hpp"
#include "shell/wayland/surface_shape.hpp"

namespace orvalen {
namespace {

TEST(NativeWayland, IsSpokenWhereACompositorIsNamedAndNoOtherDriverAsked) {
    struct Case {
        const char* name;
        // nullptr stands for a value that is not set. A handed-over window rules Wayland out even
        // with a compositor named; otherwise the first name in the driver list decides, and
        // display and socket count only where that list is null or empty.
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
        // The fraction is in 120ths, 0 for none, and replaces the integer scale instead of
        // multiplying it: 1920 x 180 / 120 = 2880 even at scale 2. At 150, 1101 points make
        // 1376.25 and 641 make 801.25, giving 1376 x 801. A scale of 0 counts as 1.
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
    // The first argument lists the scales of the outputs the surface is on; the second stands in
    // when that list is empty, and 0 is raised to 1.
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
    // One flag for each buffer in the order added, true while the compositor holds it; with none
    // free there is no answer.
    EXPECT_EQ(ledger.pick({true, false}), b) << "the one the compositor holds is never picked";
    EXPECT_EQ(ledger.pick({true, true}), std::nullopt);

    // This has to come before the next drawn call, which tells of two stars only: the rest of b
    // must already hold the frame.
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
    // a needs no catching up here, since a whole frame overwrites the three rectangles it missed.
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
    // The same rectangle counts anew each time. After MOST_RECTS of them a still has its list; one
    // more gives the list up, so lacks(a) is empty and only lacks_whole(a) tells that a is out of
    // date.
    for (std::size_t i = 0; i < BufferLedger::MOST_RECTS; ++i) {
        ledger.drawn(b, &one);
    }
    EXPECT_FALSE(ledger.lacks_whole(a));
    ledger.drawn(b, &one);
    EXPECT_TRUE(ledger.lacks_whole(a));
    EXPECT_TRUE(ledger.lacks(a).empty());
}

// The stars' squares of two frames in a row, as a frame changes them: last frame's put back, this
// frame's blended.
std::vector<PixelRect> stars_changed(ScreenSize size, double t) {
    std::vector<PixelRect> changed;
    std::vector<Square> squares;
    const StarList stars(size.w, size.h);
    for (const double at : {t, t + 1.0 / 30}) {
        stars.squares(at, squares);
        for (const Square& square : squares) {
            changed.push_back(square.rect);
        }
    }
    return changed;
}

std::int64_t area_of(const std::vector<PixelRect>& rects) {
    std::int64_t area = 0;
    for (const PixelRect& rect : rects) {
        // Overlaps count twice, so the sum is never below the number of pixels covered. The cast
        // makes the product 64-bit before it could overflow an int.
        area += static_cast<std::int64_t>(rect.w) * rect.h;
    }
    return area;
}

// Every pixel of `changed` lies in `damage`, and `damage` lies in the screen.
void expect_covered(const std::vector<PixelRect>& changed, const std::vector<PixelRect>& damage,
                    ScreenSize size, const char* name) {
    std::vector<bool> damaged(static_cast<std::size_t>(size.w) * size.h, false);
    for (const PixelRect& rect : damage) {
        // Must come before the marking below, where a rectangle outside the screen would index
        // past the vector or into another row. A failed ASSERT leaves only this helper, so the
        // caller goes on to its next case.
        ASSERT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.w > 0 && rect.h > 0 &&
                    rect.x + rect.w <= size.w && rect.y + rect.h <= size.h)
            << name << ": " << rect << " lies outside the screen";
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                damaged[static_cast<std::size_t>(y) * size.w + x] = true;
            }
        }
    }
    for (const PixelRect& rect : changed) {
        for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, size.h); ++y) {
            for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, size.w); ++x) {
                ASSERT_TRUE(damaged[static_cast<std::size_t>(y) * size.w + x])
                    << name << ": (" << x << ", " << y << ") of " << rect << " is not damaged";
            }
        }
    }
}

TEST(MergeDamage, AFewRectanglesCoverEveryChangeAndLittleElse) {
    const ScreenSize hd{1920, 1080};
    // A hundred stars in one corner, and a few in the opposite one.
    std::vector<PixelRect> corners;
    // These stay within x 0 to 200 and y 0 to 150, the next ten within x 1800 to 1899 and y 1000
    // to 1063. One box around both groups would take 1900 x 1064, about two million pixels,
    // against the 131072 the case allows.
    for (int i = 0; i < 100; ++i) {
        corners.push_back({(i * 37) % 200, (i * 53) % 150, 2, 2});
    }
    for (int i = 0; i < 10; ++i) {
        corners.push_back({1800 + i * 11, 1000 + i * 7, 1, 1});
    }
    const std::vector<PixelRect> few = {{10, 10, 2, 2}, {40, 20, 1, 1}};
    // One pixel every 16 each way, 120 x 68 = 8160 rectangles, for which a single whole-screen
    // rectangle is expected.
    std::vector<PixelRect> everywhere;
    for (int y = 0; y < hd.h; y += 16) {
        for (int x = 0; x < hd.w; x += 16) {
            everywhere.push_back({x, y, 1, 1});
        }
    }
    struct Case {
        const char* name;
        std::vector<PixelRect> changed;
        ScreenSize size;
        std::int64_t most_area;  // the damage's area at most
    };
    const Case cases[] = {
        {"nothing changed", {}, hd, 0},
        {"a few squares stay as they are", few, hd, 5},
        {"the stars of a 1080p frame", stars_changed(hd, 12.5), hd, hd.w * hd.h},
        {"the stars of a 4K frame", stars_changed({3840, 2160}, 300.0), {3840, 2160}, 3840 * 2160},
        {"the stars of a small window", stars_changed({160, 90}, 1.0), {160, 90}, 160 * 90},
        {"changes in two corners damage only those", corners, hd, 2 * 256 * 256},
        {"squares reaching past the edges", {{-1, -1, 2, 2}, {1919, 1079, 2, 2}}, hd, 8},
        {"changes everywhere damage the whole screen", everywhere, hd, hd.w * hd.h},
        {"a screen narrower than a tile", stars_changed({20, 400}, 3.0), {20, 400}, 20 * 400},
    };
    for (const Case& c : cases) {
        const std::vector<PixelRect> damage = merge_damage(c.changed, c.size);
        EXPECT_LE(damage.size(), MOST_DAMAGE) << c.name;
        EXPECT_LE(area_of(damage), c.most_area) << c.name;
        // Up to MOST_DAMAGE rectangles come back as given, unclipped, so expect_covered, which
        // demands rectangles inside the screen, is for merged lists only.
        if (c.changed.size() <= MOST_DAMAGE) {
            EXPECT_EQ(damage, c.changed) << c.name;
        } else {
            expect_covered(c.changed, damage, c.size, c.name);
        }
    }
    EXPECT_GT(stars_changed(hd, 12.5).size(), 4 * MOST_DAMAGE)
        << "a 1080p frame's stars are many more than one commit damages";
    const std::vector<PixelRect> whole = {{0, 0, hd.w, hd.h}};
    EXPECT_EQ(merge_damage(everywhere, hd), whole);
}

// sway tells an output's new mode at its old scale, then 0.3 s later at its new one.
TEST(SettledShape, ANewShapeIsTakenOnlyOnceItHasStood) {
    const SurfaceShape hd{{1920, 1080}, 1, 0};
    const SurfaceShape uhd_at_two_first{{3840, 2160}, 2, 0};
    const SurfaceShape uhd_at_two{{1920, 1080}, 2, 0};
    const SurfaceShape fraction{{1280, 720}, 1, 180};
    EXPECT_EQ(uhd_at_two_first.pixels(), (ScreenSize{7680, 4320}));
    EXPECT_EQ(fraction.pixels(), (ScreenSize{1920, 1080}));

    struct Told {
        double at;
        SurfaceShape shape;
        bool changed;  // follow's answer
        SurfaceShape taken;
    };
    const double settle = SettledShape::SETTLE_SECONDS;
    // Each row acts on the state the rows before it left. At 11.3 a second new shape restarts the
    // wait: the last row shows the wait is at most 1 s, so one counted from 11.0 would be over by
    // 11.3 + settle * 0.9, yet nothing is taken there. Only the call that takes a shape answers
    // true; the same shape told again later answers false.
    const std::vector<Told> told = {
        {10.0, hd, false, hd},
        {11.0, uhd_at_two_first, false, hd},
        {11.3, uhd_at_two, false, hd},
        {11.3 + settle * 0.9, uhd_at_two, false, hd},
        {11.3 + settle, uhd_at_two, true, uhd_at_two},
        {12.0 + settle, uhd_at_two, false, uhd_at_two},
        {20.0, fraction, false, uhd_at_two},
        {20.1, uhd_at_two, false, uhd_at_two},  // back before it stood: nothing changes
        {30.0, uhd_at_two, false, uhd_at_two},
        {40.0, hd, false, uhd_at_two},
        {41.0, hd, true, hd},  // looked at again only a second later: taken then
    };
    SettledShape shape(hd);
    for (const Told& t : told) {
        EXPECT_EQ(shape.follow(t.shape, t.at), t.changed) << "at " << t.at;
        EXPECT_EQ(shape.taken(), t.taken) << "at " << t.at;
    }
}

}  // namespace
}  // namespace orvalen
