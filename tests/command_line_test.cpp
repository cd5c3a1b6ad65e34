/*
 * Checks how command-line words become a mode and the settings of a capture. The tables run row by
 * row, each row through a fresh call, so rows do not affect one another. Captures go through two
 * stages: read_capture_words gives folder, size, seconds and an error text, then capture_frames
 * turns the seconds into a frame count. An empty error marks the settings as usable.
 */
#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/capture.hpp"

namespace orvalen {
namespace {

using Words = std::vector<std::string>;

// Rank decides, not the order typed: capture beats version, version beats windowed, and fullscreen
// is left when none is present. Upper and lower case count the same, but the whole word must
// match, so --windowedx and x--version choose nothing.
TEST(ChooseMode, FirstRowThatIsPresentDecides) {
    struct Case {
        Words args;
        Mode mode;
    };
    const Case cases[] = {
        {{}, Mode::fullscreen},
        {{"--WINDOWED"}, Mode::windowed},
        {{"--Windowed", "extra"}, Mode::windowed},
        {{"--windowed", "--version"}, Mode::version},
        {{"--version", "--windowed"}, Mode::version},
        {{"--version", "--capture", "out"}, Mode::capture},
        {{"--capture", "--version"}, Mode::capture},
        {{"unknown", "-w"}, Mode::fullscreen},
        {{"--windowedx", "windowed", "--window"}, Mode::fullscreen},
        {{"x--version"}, Mode::fullscreen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_mode(c.args), c.mode) << ::testing::PrintToString(c.args);
    }
}

TEST(CaptureWords, FolderSizeAndSeconds) {
    struct Case {
        Words args;
        std::string out_dir;
        double seconds;
        int width, height;
        // Thirty frames a second with the fraction dropped: 2.04 s is 61.2 frames, so 61, and 0.02
        // s is 0.6, so 0. Negative seconds give 0, not an error.
        std::int64_t frames;
    };
    // Size and seconds are kept separately and the last good word of each wins: 800x600, 10,
    // 1024x768, 5 ends as 1024 x 768 for 5 seconds. Without such words the defaults are 1280 x 720
    // and 64 seconds.
    const Case cases[] = {
        {{"--capture"}, "capture", 64, 1280, 720, 1920},
        {{"--capture", "out", "10"}, "out", 10, 1280, 720, 300},
        {{"--capture", "out", "2"}, "out", 2, 1280, 720, 60},
        {{"--capture", "out", "2.04"}, "out", 2.04, 1280, 720, 61},
        {{"--capture", "out", "62"}, "out", 62, 1280, 720, 1860},
        {{"--capture", "out", "-3"}, "out", -3, 1280, 720, 0},
        {{"--capture", "out", "-5e200"}, "out", -5e200, 1280, 720, 0},
        {{"--capture", "out", "0.02"}, "out", 0.02, 1280, 720, 0},
        // The folder is taken as typed, whatever it looks like.
        {{"--capture", "800x600"}, "800x600", 64, 1280, 720, 1920},
        {{"--capture", "--capture", "5"}, "--capture", 5, 1280, 720, 150},
        {{"--capture", "--VERSION"}, "--VERSION", 64, 1280, 720, 1920},
        {{"--capture", "Out/Dir", "800X600"}, "Out/Dir", 64, 1280, 720, 1920},
        {{"--capture", "o", "800x600", "10", "1024x768", "5"}, "o", 5, 1024, 768, 150},
        {{"--capture", "o", ".5"}, "o", 0.5, 1280, 720, 15},
        {{"--capture", "o", "5."}, "o", 5, 1280, 720, 150},
        {{"--capture", "o", "1e1"}, "o", 10, 1280, 720, 300},
        {{"--capture", "o", "+2.5E+0"}, "o", 2.5, 1280, 720, 75},
        {{"--capture", "o", "1e-400"}, "o", 0, 1280, 720, 0},
        // Ignored words.
        {{"--capture", "o", "10s", "1,5", "0x1f", "inf", "nan", " 5", "5 ", "1e", "-", ".", "e5"},
         "o",
         64,
         1280,
         720,
         1920},
        {{"--capture", "o", "x600", "800x", "800x600x2", "-800x600", "800 x600"},
         "o",
         64,
         1280,
         720,
         1920},
        // Arguments before --capture play no part.
        {{"10", "800x600", "--Capture", "o"}, "o", 64, 1280, 720, 1920},
        {{"--capture", "o", "0800x0600"}, "o", 64, 800, 600, 1920},
    };
    for (const Case& c : cases) {
        const CaptureSettings settings = read_capture_words(c.args);
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(settings.error, "") << where;
        EXPECT_EQ(settings.out_dir, c.out_dir) << where;
        EXPECT_DOUBLE_EQ(settings.seconds, c.seconds) << where;
        EXPECT_EQ(settings.width, c.width) << where;
        EXPECT_EQ(settings.height, c.height) << where;
        EXPECT_EQ(capture_frames(settings.seconds), c.frames) << where;
    }
}

// These words have the right shape but an unusable value, whereas words of the wrong shape are
// ignored. 2147483648 is one more than a 32-bit int holds, and 1e18 seconds, though finite, would
// be 3e19 frames, past the 64-bit limit of about 9.2e18.
TEST(CaptureWords, UnusableSettingsAreErrorsNamingTheWord) {
    struct Case {
        Words args;
        std::string word;
    };
    const Case cases[] = {
        {{"--capture", "o", "0x0"}, "0x0"},
        {{"--capture", "o", "800x0"}, "800x0"},
        {{"--capture", "o", "2147483648x600"}, "2147483648x600"},
        {{"--capture", "o", "800x99999999999999999999"}, "800x99999999999999999999"},
        {{"--capture", "o", "1e400"}, "1e400"},
        {{"--capture", "o", "-1e400"}, "-1e400"},
        {{"--capture", "o", "1e18"}, "1e18"},
    };
    for (const Case& c : cases) {
        const CaptureSettings settings = read_capture_words(c.args);
        // The quotes make the match cover the whole word: without them 0x0 would also be found
        // inside 800x0.
        EXPECT_NE(settings.error.find("\"" + c.word + "\""), std::string::npos)
            << ::testing::PrintToString(c.args) << " gave: " << settings.error;
    }
}

// An error lasts only until a good word of the same kind follows: 640x360 replaces 0x0, and 3
// replaces 1e400.
TEST(CaptureWords, LaterGoodWordOverridesABadOne) {
    const CaptureSettings settings =
        read_capture_words({"--capture", "o", "0x0", "1e400", "640x360", "3"});
    EXPECT_EQ(settings.error, "");
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(settings.height, 360);
    EXPECT_EQ(capture_frames(settings.seconds), 90);
}

TEST(CaptureWords, LargestFrameCountThatFits) {
    // 3e17 seconds is 9e18 frames, just under 2^63.
    const CaptureSettings settings = read_capture_words({"--capture", "o", "3e17"});
    EXPECT_EQ(settings.error, "");
    EXPECT_EQ(capture_frames(settings.seconds), 9000000000000000000);
}

}  // namespace
}  // namespace orvalen
