#include "shell/window_id.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvalen {
namespace {

TEST(WindowId, AsTheDaemonsWriteItAndNothingElse) {
    struct Case {
        std::string text;
        std::optional<unsigned long> id;
    };
    const Case cases[] = {
        {"0x600008", 0x600008},  // XScreenSaver
        {"0x400E22", 0x400e22},  // its settings preview, in upper case
        {"4194305", 4194305},    // XSecureLock, in decimal
        {"0X1a", 0x1a},
        {"010", 10},  // decimal, not octal
        {"", std::nullopt},
        {"zero", std::nullopt},
        {"0x", std::nullopt},
        {"0x1g", std::nullopt},
        {"12abc", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"0", std::nullopt},
        {"0x0", std::nullopt},
        {"0x-5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_window_id(c.text), c.id) << "'" << c.text << "'";
    }
}

}  // namespace
}  // namespace orvalen
