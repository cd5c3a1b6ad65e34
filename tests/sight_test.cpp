/*
 * Checks three yes-or-no decisions about whether drawing could be seen: the window's own state,
 * the monitors' power, and the server's blanking. The first two run through tables of plain
 * values, so no X connection is opened here. The monitors' answer has the same meaning as the
 * second argument of the screen check.
 */
#include "shell/x11/sight.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvalen {
namespace {

TEST(Sight, AWindowIsSeenOnlyMappedNotIconifiedAndNotWhollyCovered) {
    struct Case {
        std::string name;
        WindowSight sight;
        bool seen;
    };
    // The braces fill WindowSight by position (mapped, iconified, wholly covered), so reordering
    // its bool fields would still compile but change what each row tests.
    const Case cases[] = {
        {"shown", {true, false, false}, true},
        {"unmapped", {false, false, false}, false},
        {"iconified", {true, true, false}, false},
        {"fully obscured", {true, false, true}, false},
        {"unmapped and obscured", {false, false, true}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(can_be_seen(c.sight), c.seen) << c.name;
    }
}

TEST(Sight, TheMonitorsAreDarkByDpmsOnlyWhereTheServerHasItEnabledAndPowerIsNotOn) {
    struct Case {
        bool has_dpms;
        bool enabled;
        MonitorPower power;
        bool dark;
    };
    // Power off with either flag false must give false: the power level counts only when both
    // flags hold.
    const Case cases[] = {
        {true, true, MonitorPower::on, false},     {true, true, MonitorPower::standby, true},
        {true, true, MonitorPower::suspend, true}, {true, true, MonitorPower::off, true},
        {true, false, MonitorPower::off, false},   {false, true, MonitorPower::off, false},
        {false, false, MonitorPower::on, false},
    };
    for (const Case& c : cases) {
        // The flags print as digits run together, so true, false starts with "10", then the
        // power's number.
        EXPECT_EQ(monitors_dark(c.has_dpms, c.enabled, c.power), c.dark)
            << c.has_dpms << c.enabled << static_cast<int>(c.power);
    }
}

TEST(Sight, TheScreenIsDarkWhenTheServerBlanksItOrDpmsDarkensIt) {
    EXPECT_FALSE(screen_dark(ServerSaver::off, false));
    EXPECT_TRUE(screen_dark(ServerSaver::blanked, false));
    // A window of the server's saver is told as covering the saver's: not the screen's matter.
    EXPECT_FALSE(screen_dark(ServerSaver::window, false));
    EXPECT_TRUE(screen_dark(ServerSaver::off, true));
    // Dark monitors decide alone, even with the saver value that gave false above.
    EXPECT_TRUE(screen_dark(ServerSaver::window, true));
}

}  // namespace
}  // namespace orvalen
