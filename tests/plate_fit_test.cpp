/*
 * Checks when a loaded plate still suits the current views and when it must be loaded again. Each
 * case makes a plate for one list of view sizes, then asks plate_fits about another list. The
 * match has to be close in both directions: a missing level and a level finer than the views need
 * both call for a new load.
 */
#include "shell/plate_fit.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures.hpp"

namespace orvalen {
namespace {

using testing::make_plate;

// A plate of 2560 x 1440 has levels for views from 160 x 90 to its own size: each view's size
// asks for levels of its own.
TEST(PlateFit, ThePlateIsLoadedAgainWhenItsLevelsAreNotThoseTheViewsUse) {
    const ScreenSize small{160, 90};
    const ScreenSize hd{1280, 720};
    const ScreenSize large{2560, 1440};
    struct Case {
        const char* name;
        std::vector<ScreenSize> loaded_for;
        std::vector<ScreenSize> views;
        bool fits;
    };
    // By the levels' rule, 1280 x 720 asks for level 1, 2560 x 1440 for level 0 and 160 x 90 for
    // level 7. An extra view of a size already present changes nothing, and an empty list fits
    // whatever is loaded.
    const Case cases[] = {
        {"the views it was loaded for", {hd}, {hd}, true},
        {"a second view of the same size", {hd}, {hd, hd}, true},
        {"a view grown past it", {hd}, {large}, false},
        {"a view shrunk: the finer levels are no view's", {large}, {small}, false},
        {"the larger of two views gone", {hd, small}, {small}, false},
        {"a smaller view added, which would read a finer level than it needs",
         {hd},
         {hd, small},
         false},
        {"no views", {hd}, {}, true},
    };
    for (const Case& c : cases) {
        const SharedPlate plate = share_plate(make_plate(2560, 1440), c.loaded_for);
        // The plate must first fit the views it was made for; otherwise a false below could come
        // from the loading and not from the change of views.
        ASSERT_TRUE(plate_fits(*plate, c.loaded_for)) << c.name << ": as loaded";
        EXPECT_EQ(plate_fits(*plate, c.views), c.fits) << c.name;
    }
}

}  // namespace
}  // namespace orvalen
