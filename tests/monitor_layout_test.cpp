/*
 * Checks two functions on plain rectangles, so no display or window is opened here. The first test
 * gives monitor and display rectangles to lay_out_views and compares the views it returns; the
 * second asks displays_behind whether a list of displays still matches the outputs. Each test is a
 * table of named cases run by one loop, so a new situation is a new row.
 */
#include "shell/x11/monitor_layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvalen {
namespace {

TEST(MonitorLayout, AViewForEveryMonitorOnTheDisplayThatHoldsIt) {
    struct Case {
        const char* name;
        // Monitors and displays share one coordinate space, which is what lets a monitor be
        // matched to the display it lies on.
        std::vector<PixelRect> monitors;
        std::vector<PixelRect> displays;
        // A display's index in `displays`, then a rectangle measured from that display's own
        // corner: a monitor at (2560, 360) on display 1, which starts there too, gives {1, {0, 0,
        // 1280, 720}}.
        std::vector<ViewPlace> views;
    };
    // Overlapping monitors merge into their bounding box, and the box is tested again. In the
    // "reaches a third" case the first two give {0, 0, 1100, 500}; the third, at (0, 400),
    // overlaps neither alone but does overlap that box, so the result is 1100x600. A shared edge,
    // as at x = 1600, is no overlap.
    const Case cases[] = {
        {"one monitor", {{0, 0, 1920, 1080}}, {{0, 0, 1920, 1080}}, {{0, {0, 0, 1920, 1080}}}},
        {"two side by side on one screen",
         {{0, 0, 1280, 720}, {1280, 0, 1280, 720}},
         {{0, 0, 2560, 720}},
         {{0, {0, 0, 1280, 720}}, {0, {1280, 0, 1280, 720}}}},
        {"stacked",
         {{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}},
         {{0, 0, 1920, 2160}},
         {{0, {0, 0, 1920, 1080}}, {0, {0, 1080, 1920, 1080}}}},
        {"different sizes, each its own display",
         {{0, 0, 2560, 1440}, {2560, 360, 1280, 720}},
         {{0, 0, 2560, 1440}, {2560, 360, 1280, 720}},
         {{0, {0, 0, 2560, 1440}}, {1, {0, 0, 1280, 720}}}},
        {"three in a row",
         {{0, 0, 800, 600}, {800, 0, 800, 600}, {1600, 0, 800, 600}},
         {{0, 0, 2400, 600}},
         {{0, {0, 0, 800, 600}}, {0, {800, 0, 800, 600}}, {0, {1600, 0, 800, 600}}}},
        {"no monitors known", {}, {{0, 0, 1024, 768}}, {{0, {0, 0, 1024, 768}}}},
        {"a display no monitor covers",
         {{0, 0, 1024, 768}},
         {{0, 0, 1024, 768}, {1024, 0, 640, 480}},
         {{0, {0, 0, 1024, 768}}, {1, {0, 0, 640, 480}}}},
        {"a monitor across two displays is cut at the seam",
         {{0, 0, 2000, 600}},
         {{0, 0, 1000, 600}, {1000, 0, 1000, 600}},
         {{0, {0, 0, 1000, 600}}, {1, {0, 0, 1000, 600}}}},
        {"a projector mirroring the corner of a laptop's screen shares its view",
         {{0, 0, 1280, 720}, {0, 0, 800, 600}},
         {{0, 0, 1280, 720}},
         {{0, {0, 0, 1280, 720}}}},
        {"the enclosed one listed first",
         {{0, 0, 800, 600}, {0, 0, 1280, 720}},
         {{0, 0, 1280, 720}},
         {{0, {0, 0, 1280, 720}}}},
        {"one monitor covering two others",
         {{0, 0, 1280, 720}, {1280, 0, 1280, 720}, {0, 0, 2560, 720}},
         {{0, 0, 2560, 720}},
         {{0, {0, 0, 2560, 720}}}},
        {"the same monitor twice",
         {{0, 0, 1024, 768}, {0, 0, 1024, 768}},
         {{0, 0, 1024, 768}},
         {{0, {0, 0, 1024, 768}}}},
        {"two overlapping become the rectangle around both, beside a third that only touches",
         {{0, 0, 1000, 600}, {600, 0, 1000, 600}, {1600, 0, 400, 600}},
         {{0, 0, 2000, 600}},
         {{0, {0, 0, 1600, 600}}, {0, {1600, 0, 400, 600}}}},
        {"a merge that reaches a third monitor takes it in too",
         {{0, 0, 600, 300}, {500, 200, 600, 300}, {0, 400, 300, 200}},
         {{0, 0, 1100, 600}},
         {{0, {0, 0, 1100, 600}}}},
        {"a monitor of no size is passed over",
         {{0, 0, 0, 0}, {0, 0, 1280, 720}},
         {{0, 0, 1280, 720}},
         {{0, {0, 0, 1280, 720}}}},
    };
    for (const Case& c : cases) {
        // Vectors compare element by element, so the order of the views matters as well as their
        // contents.
        EXPECT_EQ(lay_out_views(c.monitors, c.displays), c.views) << c.name;
    }
}

TEST(MonitorLayout, SdlsDisplaysAreBehindWhenAnOutputShowsAnotherPlaceOrSize) {
    struct Case {
        const char* name;
        std::vector<PixelRect> displays;
        std::vector<PixelRect> outputs;
        // True when some output equals none of the displays in place and size; order and repeated
        // displays don't matter, and an empty output list gives false.
        bool behind;
    };
    const PixelRect laptop{0, 0, 1280, 720};
    const PixelRect external{1280, 0, 1920, 1080};
    const Case cases[] = {
        {"as read", {laptop}, {laptop}, false},
        {"in another order", {laptop, external}, {external, laptop}, false},
        {"two outputs mirrored, one place", {laptop, laptop}, {laptop}, false},
        {"the output's mode grew", {laptop}, {{0, 0, 2560, 1440}}, true},
        {"the output's mode shrank", {{0, 0, 2560, 1440}}, {laptop}, true},
        {"the output moved", {laptop, external}, {laptop, {0, 720, 1920, 1080}}, true},
        {"an output turned on that SDL has not heard of", {laptop}, {laptop, external}, true},
        {"every output turned off", {laptop}, {}, false},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the name tells which row
        // failed.
        EXPECT_EQ(displays_behind(c.displays, c.outputs), c.behind) << c.name;
    }
}

}  // namespace
}  // namespace orvalen
