/*
 * Checks that a frame written as a PNG loads back with equal pixels, and that incomplete or
 * foreign bytes are refused while the frame already on disk survives. Both tests also list the
 * folder after writing, so a stray file beside the frame fails them too.
 */
#include "shell/png_file.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "fixtures.hpp"

namespace orvalen {
namespace {

using testing::make_plate;
using testing::read_file;
using testing::TemporaryFolder;

TEST(PngFile, AFrameIsWrittenWholeAndReadsBack) {
    TemporaryFolder folder;
    SurfacePtr frame = make_plate(64, 36);
    const std::filesystem::path path = folder.path() / "frame.png";
    write_png(frame.get(), path);
    SurfacePtr back(IMG_Load(path.c_str()));
    ASSERT_TRUE(back) << IMG_GetError();
    // The loader picks its pixel format from the file, so the copy is brought to the frame's
    // format before pixels are compared.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(back.get(), frame->format->format, 0));
    EXPECT_EQ(testing::count_differences(converted.get(), frame.get(), "png_file_round_trip"), 0);
    EXPECT_EQ(testing::files_in(folder.path()), std::vector<std::string>{"frame.png"});
}

TEST(PngFile, OnlyAWholePngReplacesAFrame) {
    // What an encoder may hand over when it fails without saying so: nothing, a PNG cut short,
    // or bytes that are no PNG at all.
    TemporaryFolder folder;
    SurfacePtr frame = make_plate(64, 36);
    const std::filesystem::path path = folder.path() / "frame.png";
    write_png(frame.get(), path);
    const std::string before = read_file(path);
    const std::vector<std::uint8_t> whole(before.begin(), before.end());
    // Without this, a check that refused everything would pass the loop below.
    ASSERT_TRUE(is_whole_png(whole));

    // Cuts at both ends matter: dropping the last byte leaves the signature intact but the closing
    // IEND chunk one byte short, while dropping the first spoils only the signature.
    const std::vector<std::uint8_t> broken[] = {
        {},
        std::vector<std::uint8_t>(whole.begin(), whole.end() - 1),
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2),
        std::vector<std::uint8_t>(whole.begin() + 1, whole.end()),
        std::vector<std::uint8_t>(100, 0),
    };
    for (const std::vector<std::uint8_t>& bytes : broken) {
        EXPECT_FALSE(is_whole_png(bytes)) << bytes.size() << " bytes";
        EXPECT_THROW(write_whole_png(bytes, path), Failure) << bytes.size() << " bytes";
        // All five inputs aim at the same path, so damage done by one would show here at once.
        EXPECT_EQ(read_file(path), before) << "the earlier frame must stay byte for byte";
        EXPECT_EQ(testing::files_in(folder.path()), std::vector<std::string>{"frame.png"});
    }
}

}  // namespace
}  // namespace orvalen
