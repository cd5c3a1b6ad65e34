#include "layers/plate.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "base/failure.hpp"
#include "fixtures.hpp"
#include "png_writer.hpp"

namespace orvalen {
namespace {

using testing::make_plate;
using testing::make_surface;
using testing::pixel_at;
using testing::SCREEN_FORMAT;
using testing::TemporaryFolder;

TEST(FindPlate, AnyEntryCountsButADanglingLink) {
    TemporaryFolder folder;
    const auto& root = folder.path();
    for (const char* name : {"file", "dir", "link", "dangling", "empty"}) {
        std::filesystem::create_directory(root / name);
    }
    std::ofstream(root / "file" / "plate.png") << "x";
    std::filesystem::create_directory(root / "dir" / "plate.png");
    std::filesystem::create_symlink(root / "file" / "plate.png", root / "link" / "plate.png");
    std::filesystem::create_symlink(root / "nowhere.png", root / "dangling" / "plate.png");

    EXPECT_EQ(find_plate_in(root / "file"), root / "file" / "plate.png");
    EXPECT_EQ(find_plate_in(root / "dir"), root / "dir" / "plate.png");
    EXPECT_EQ(find_plate_in(root / "link"), root / "link" / "plate.png");
    EXPECT_EQ(find_plate_in(root / "dangling"), std::nullopt);
    EXPECT_EQ(find_plate_in(root / "empty"), std::nullopt);
}

// A status that is neither success nor the missing plate's, and a message that names the file.
void expect_plate_failure(const std::filesystem::path& path, const std::string& words) {
    try {
        load_plate(path, SCREEN_FORMAT);
        ADD_FAILURE() << path << " loaded";
    } catch (const Failure& failure) {
        EXPECT_NE(failure.status(), 0);
        EXPECT_NE(failure.status(), PLATE_MISSING_STATUS);
        EXPECT_NE(std::string(failure.what()).find(path.string()), std::string::npos)
            << failure.what();
        EXPECT_NE(std::string(failure.what()).find(words), std::string::npos) << failure.what();
    }
}

TEST(LoadPlate, BrokenOrTooSmallPlatesAreClearFailures) {
    TemporaryFolder folder;
    const auto& root = folder.path();
    std::ofstream(root / "empty.png").flush();
    std::ofstream(root / "text.png") << "not a picture at all";
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    std::ofstream(root / "noise.png", std::ios::binary) << noise;
    std::filesystem::create_directory(root / "dir.png");

    SurfacePtr whole = make_plate(64, 64);
    ASSERT_EQ(IMG_SavePNG(whole.get(), (root / "whole.png").c_str()), 0);
    const std::string bytes = testing::read_file(root / "whole.png");
    std::ofstream(root / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    // Headers that lie: the largest size a PNG may claim, and 8000 x 8000 pixels, each from one
    // row of data, far less than they need.
    testing::PngWriter enormous(0x7fffffff, 0x7fffffff, 2);
    enormous.write(root / "enormous.png", {std::string(300000, '\x40')});
    testing::PngWriter short_of_data(8000, 8000, 2);
    short_of_data.write(root / "short.png", {std::string(24000, '\x40')});

    SurfacePtr tiny = make_plate(1, 1);
    ASSERT_EQ(IMG_SavePNG(tiny.get(), (root / "tiny.png").c_str()), 0);
    SurfacePtr narrow = make_plate(2, 1);
    ASSERT_EQ(IMG_SavePNG(narrow.get(), (root / "narrow.png").c_str()), 0);

    const std::pair<const char*, const char*> cases[] = {
        {"empty.png", "cannot decode"},
        {"text.png", "cannot decode"},
        {"noise.png", "cannot decode"},
        {"dir.png", "cannot decode"},
        {"truncated.png", "cannot decode"},
        {"enormous.png", "its 2147483647x2147483647 pixels need more data than its"},
        {"short.png", "its 8000x8000 pixels need more data than its"},
        {"tiny.png", "at least 2x2"},
        {"narrow.png", "at least 2x2"},
    };
    for (const auto& [name, words] : cases) {
        expect_plate_failure(root / name, words);
    }
}

Uint32 rgba_at(SDL_Surface* surface, int x, int y) {
    Uint8 r, g, b, a;
    SDL_GetRGBA(pixel_at(surface, x, y), surface->format, &r, &g, &b, &a);
    return static_cast<Uint32>(r) << 24 | g << 16 | b << 8 | a;
}

TEST(LoadPlate, GreyscaleAndColourKeyedPlatesAreOpaqueColour) {
    TemporaryFolder folder;
    testing::PngWriter grey(3, 2, 0);
    grey.write(folder.path() / "grey.png", {std::string("\x00\x80\xff", 3), "\x10\x20\x30"});
    // RGB with a transparent colour: (1, 2, 3) is the key.
    testing::PngWriter keyed(2, 2, 2);
    keyed.add_chunk("tRNS", std::string("\0\x01\0\x02\0\x03", 6));
    keyed.write(folder.path() / "keyed.png", {std::string("\x01\x02\x03\xc8\x64\x32", 6),
                                              std::string("\x01\x02\x03\x01\x02\x03", 6)});

    for (Uint32 format : {SCREEN_FORMAT, Uint32{SDL_PIXELFORMAT_ARGB8888}}) {
        SurfacePtr g = load_plate(folder.path() / "grey.png", format);
        EXPECT_EQ(rgba_at(g.get(), 0, 0), 0x000000ffu);
        EXPECT_EQ(rgba_at(g.get(), 1, 0), 0x808080ffu);
        EXPECT_EQ(rgba_at(g.get(), 2, 0), 0xffffffffu);
        EXPECT_EQ(rgba_at(g.get(), 2, 1), 0x303030ffu);
        SurfacePtr k = load_plate(folder.path() / "keyed.png", format);
        EXPECT_EQ(rgba_at(k.get(), 0, 0), 0x010203ffu) << "the key colour is drawn as it is";
        EXPECT_EQ(rgba_at(k.get(), 1, 0), 0xc86432ffu);
    }
}

TEST(LoadPlate, AlphaIsDroppedAndPalettesConverted) {
    TemporaryFolder folder;
    SurfacePtr clear = make_surface(4, 2, SDL_PIXELFORMAT_RGBA32);
    for (int x = 0; x < 4; ++x) {
        pixel_at(clear.get(), x, 0) = SDL_MapRGBA(clear->format, 200, 100, 50, 0);
        pixel_at(clear.get(), x, 1) = SDL_MapRGBA(clear->format, 10, 20, 30, 128);
    }
    ASSERT_EQ(IMG_SavePNG(clear.get(), (folder.path() / "clear.png").c_str()), 0);

    SurfacePtr indexed(SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 8, SDL_PIXELFORMAT_INDEX8));
    ASSERT_TRUE(indexed);
    const SDL_Color colours[] = {{255, 0, 0, 255}, {0, 128, 0, 255}, {7, 8, 9, 255}};
    SDL_SetPaletteColors(indexed->format->palette, colours, 0, 3);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            static_cast<Uint8*>(indexed->pixels)[y * indexed->pitch + x] = static_cast<Uint8>(x);
        }
    }
    ASSERT_EQ(IMG_SavePNG(indexed.get(), (folder.path() / "indexed.png").c_str()), 0);

    // The screen may carry an alpha channel of its own; the plate must still be opaque.
    for (Uint32 format : {SCREEN_FORMAT, Uint32{SDL_PIXELFORMAT_ARGB8888}}) {
        SurfacePtr plate = load_plate(folder.path() / "clear.png", format);
        Uint8 r, g, b, a;
        SDL_GetRGBA(pixel_at(plate.get(), 1, 0), plate->format, &r, &g, &b, &a);
        EXPECT_EQ((std::array<int, 4>{r, g, b, a}), (std::array<int, 4>{200, 100, 50, 255}));
        SDL_GetRGBA(pixel_at(plate.get(), 3, 1), plate->format, &r, &g, &b, &a);
        EXPECT_EQ((std::array<int, 4>{r, g, b, a}), (std::array<int, 4>{10, 20, 30, 255}));

        SurfacePtr converted = load_plate(folder.path() / "indexed.png", format);
        EXPECT_EQ(converted->format->format, format);
        for (int x = 0; x < 3; ++x) {
            SDL_GetRGBA(pixel_at(converted.get(), x, 1), converted->format, &r, &g, &b, &a);
            EXPECT_EQ((std::array<int, 4>{r, g, b, a}),
                      (std::array<int, 4>{colours[x].r, colours[x].g, colours[x].b, 255}));
        }
    }
}

}  // namespace
}  // namespace orvalen
