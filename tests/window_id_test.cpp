#include "shell/x11/window_id.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

// After GoogleTest, whose names X's macros (None) would take.
#include <X11/X.h>

namespace orvalen {
namespace {

TEST(WindowId, AsTheDaemonsWriteItAndNothingElse) {
    const std::pair<const char*, unsigned long> ids[] = {
        {"0x600008", 0x600008},  // XScreenSaver
        {"0x400E22", 0x400e22},  // its settings preview, in upper case
        {"4194305", 4194305},    // XSecureLock, in decimal
        {"0X1a", 0x1a},
        {"010", 10},                 // decimal, not octal
        {"0x1fffffff", 0x1fffffff},  // the largest X id, 29 bits
    };
    for (const auto& [text, id] : ids) {
        EXPECT_EQ(read_window_id(text), id) << "'" << text << "'";
    }
    for (const char* text : {"", "zero", "0x", "0x1g", "12abc", " 5", "5 ", "-5", "+5", "0", "0x0",
                             "0x-5", "99999999999999999999999",
                             "0x20000000",     // 30 bits
                             "4294967560"}) {  // 2^32 plus a root window's id

        EXPECT_EQ(read_window_id(text), std::nullopt) << "'" << text << "'";
    }
}

TEST(WindowId, OnlyTheWindowsOwnBadWindowOrBadDrawableMeansItIsGone) {
    constexpr unsigned long WINDOW = 0x600008;
    struct Case {
        unsigned long resource;
        int code;
        bool gone;
    };
    const Case cases[] = {
        {WINDOW, BadWindow, true}, {WINDOW, BadDrawable, true},    {WINDOW, BadMatch, false},
        {WINDOW, BadAlloc, false}, {WINDOW + 1, BadWindow, false}, {0x400001, BadDrawable, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(means_window_gone(c.resource, c.code, WINDOW), c.gone)
            << std::hex << c.resource << " code " << std::dec << c.code;
    }
}

}  // namespace
}  // namespace orvalen
