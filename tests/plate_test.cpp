#include "layers/plate.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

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

// The search asks only whether the name leads to something, not whether it is a picture: a
// one-byte file and even a directory are found. Such an entry then fails in load_plate with a
// reason, where a dangling link counts as no plate at all.
TEST(FindPlate, AnyEntryCountsButADanglingLink) {
    TemporaryFolder folder;
    const auto& root = folder.path();
    for (const char* name : {"file", "dir", "link", "dangling", "empty"}) {
        std::filesystem::create_directory(root / name);
    }
    std::ofstream(root / "file" / "plate.png") << "x";
    std::filesystem::create_directory(root / "dir" / "plate.png");
    std::filesystem::create_symlink(root / "file" / "plate.png", root / "link" / "plate.png");
    // The target is never created, so the link itself exists but following it finds nothing.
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
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the calling test by itself.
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
    // Fixed arithmetic in place of a random source gives the same bytes on every run. The first
    // byte is 0, so the file cannot begin with a PNG signature.
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    std::ofstream(root / "noise.png", std::ios::binary) << noise;
    // A directory with a picture's name: the path exists, but there are no bytes to read from it.
    std::filesystem::create_directory(root / "dir.png");

    SurfacePtr whole = make_plate(64, 64);
    ASSERT_EQ(IMG_SavePNG(whole.get(), (root / "whole.png").c_str()), 0);
    const std::string bytes = testing::read_file(root / "whole.png");
    // Half of the file still holds the signature and the whole header, so the failure has to come
    // from the image data ending early.
    std::ofstream(root / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    // Headers that lie: the largest size a PNG may claim, and 8000 x 8000 pixels, each from one
    // row of data, far less than they need.
    testing::PngWriter enormous(0x7fffffff, 0x7fffffff, 2);
    enormous.write(root / "enormous.png", {std::string(300000, '\x40')});
    testing::PngWriter short_of_data(8000, 8000, 2);
    // 24000 bytes are one full row of 8000 RGB pixels, where the header promises 8000 such rows.
    short_of_data.write(root / "short.png", {std::string(24000, '\x40')});

    SurfacePtr tiny = make_plate(1, 1);
    ASSERT_EQ(IMG_SavePNG(tiny.get(), (root / "tiny.png").c_str()), 0);
    // One side is long enough and the other is not, so a check of the width alone would let this
    // plate through.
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

// Packs a pixel as 0xRRGGBBAA whatever the surface's own channel order, so one expected value
// serves every format. Red is widened before its shift because a Uint8 promotes to int, and 0xff
// << 24 does not fit in a signed 32-bit int.
Uint32 rgba_at(SDL_Surface* surface, int x, int y) {
    Uint8 r, g, b, a;
    SDL_GetRGBA(pixel_at(surface, x, y), surface->format, &r, &g, &b, &a);
    return static_cast<Uint32>(r) << 24 | g << 16 | b << 8 | a;
}

TEST(LoadPlate, GreyscaleAndColourKeyedPlatesAreOpaqueColour) {
    TemporaryFolder folder;
    testing::PngWriter grey(3, 2, 0);
    // The length is passed because the row starts with a zero byte, at which a plain C string
    // would end. The second row has no zero and needs no length.
    grey.write(folder.path() / "grey.png", {std::string("\x00\x80\xff", 3), "\x10\x20\x30"});
    // RGB with a transparent colour: (1, 2, 3) is the key.
    testing::PngWriter keyed(2, 2, 2);
    // In an RGB file tRNS holds one 16-bit big-endian number per channel, even when the samples
    // have 8 bits, hence the zero before each of 1, 2 and 3.
    keyed.add_chunk("tRNS", std::string("\0\x01\0\x02\0\x03", 6));
    keyed.write(folder.path() / "keyed.png", {std::string("\x01\x02\x03\xc8\x64\x32", 6),
                                              std::string("\x01\x02\x03\x01\x02\x03", 6)});

    // SDL_GetRGBA reports 255 for a format without an alpha channel, so it takes ARGB8888 to show
    // that the loader really fills alpha in.
    for (Uint32 format : {SCREEN_FORMAT, Uint32{SDL_PIXELFORMAT_ARGB8888}}) {
        SurfacePtr g = load_plate(folder.path() / "grey.png", format);
        EXPECT_EQ(rgba_at(g.get(), 0, 0), 0x000000ffu);
        EXPECT_EQ(rgba_at(g.get(), 1, 0), 0x808080ffu);
        EXPECT_EQ(rgba_at(g.get(), 2, 0), 0xffffffffu);
        // The last pixel of the second row, so a mistake in the row order or the row stride would
        // show here.
        EXPECT_EQ(rgba_at(g.get(), 2, 1), 0x303030ffu);
        SurfacePtr k = load_plate(folder.path() / "keyed.png", format);
        EXPECT_EQ(rgba_at(k.get(), 0, 0), 0x010203ffu) << "the key colour is drawn as it is";
        EXPECT_EQ(rgba_at(k.get(), 1, 0), 0xc86432ffu);
    }
}

TEST(LoadPlate, AlphaIsDroppedAndPalettesConverted) {
    TemporaryFolder folder;
    // Alpha must be dropped, not applied. Blended over black, the clear row would turn black and
    // (10, 20, 30) at alpha 128 would become about (5, 10, 15); the colours expected below are the
    // stored ones.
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
            // Rows are stepped by the pitch, which SDL may make longer than the 3 bytes of pixels
            // in a row.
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

// A PNG of one kind, written by libpng: its samples made up from the pixel's place, so every
// pixel differs from its neighbours; a palette of 2^depth colours, some of them transparent.
struct PngKind {
    const char* name;
    int colour_type;
    int depth;
    bool interlaced;
    bool transparency;  // a tRNS chunk: transparent palette entries, or a transparent colour
};

// Samples depend on place, channel and depth but not on the transparency flag, so two files that
// differ only in that flag hold the same samples. The function returns void because ASSERT_NE
// requires it; a failed open leaves this helper, not the test that called it.
void write_png(const std::filesystem::path& path, const PngKind& kind, int w, int h) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, kind.depth, kind.colour_type,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The largest sample, and for a palette the last index: 1 at depth 1, 255 at depth 8, 65535 at
    // depth 16.
    const int most = (1 << kind.depth) - 1;
    std::vector<png_color> palette;
    if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i <= most; ++i) {
            palette.push_back({static_cast<png_byte>(i * 37 + 11),
                               static_cast<png_byte>(255 - i * 23), static_cast<png_byte>(i * 91)});
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // Alphas for the first three palette entries; later entries stay opaque. A palette with
    // transparency therefore needs at least three colours, which rules out depth 1.
    std::vector<png_byte> alphas = {0, 128, 255};
    png_color_16 key{};
    if (kind.transparency) {
        key.gray = key.red = static_cast<png_uint_16>(most / 3);
        key.green = static_cast<png_uint_16>(most / 2);
        key.blue = static_cast<png_uint_16>(most);
        png_set_tRNS(
            png, info, alphas.data(),
            kind.colour_type == PNG_COLOR_TYPE_PALETTE ? static_cast<int>(alphas.size()) : 0, &key);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    // libpng rounds a row up to whole bytes: 37 grey pixels of 1 bit take 5 bytes.
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    std::vector<png_bytep> rows;
    // Holds every row until the write is done, since interlacing goes over the image in several
    // passes. The outer vector has its full size from the start, so the pointers gathered in rows
    // stay valid.
    std::vector<std::vector<png_byte>> image(h, row);
    for (int y = 0; y < h; ++y) {
        std::fill(image[y].begin(), image[y].end(), 0);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned value =
                    static_cast<unsigned>(x * 53 + y * 97 + c * 151 + (x * y) % 29) % (most + 1);
                const int bit = (x * channels + c) * kind.depth;
                // PNG stores 16-bit samples high byte first: 4504 is written as 0x11, 0x98.
                if (kind.depth == 16) {
                    image[y][bit / 8] = static_cast<png_byte>(value >> 8);
                    image[y][bit / 8 + 1] = static_cast<png_byte>(value);
                } else {
                    // Shallow samples fill a byte from its high bits down, and OR keeps the
                    // neighbours already there. At depth 2 the grey pixel at (2, 1) has value 205
                    // % 4 = 1 and starts at bit 4, so it is shifted left by 2 and adds 0x04.
                    image[y][bit / 8] |= static_cast<png_byte>(value << (8 - kind.depth - bit % 8));
                }
            }
        }
        rows.push_back(image[y].data());
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// What SDL_image decodes of the file, converted to the screen's format and made opaque.
SurfacePtr decoded_by_sdl_image(const std::filesystem::path& path, Uint32 format) {
    SurfacePtr decoded(IMG_Load(path.c_str()));
    if (!decoded) {
        ADD_FAILURE() << IMG_GetError();
        return {};
    }
    SurfacePtr converted(SDL_ConvertSurfaceFormat(decoded.get(), format, 0));
    for (int y = 0; y < converted->h; ++y) {
        for (int x = 0; x < converted->w; ++x) {
            // Setting all the alpha bits makes the pixel opaque and leaves its colour alone. In a
            // format without alpha the mask is 0 and nothing changes.
            pixel_at(converted.get(), x, y) |= converted->format->Amask;
        }
    }
    return converted;
}

bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
    // Pixels are compared as raw values, which mean the same colour only in the same format, so
    // size and format are settled first.
    if (a->w != b->w || a->h != b->h || a->format->format != b->format->format) {
        return false;
    }
    for (int y = 0; y < a->h; ++y) {
        for (int x = 0; x < a->w; ++x) {
            if (pixel_at(a, x, y) != pixel_at(b, x, y)) {
                // Only the first difference is reported; a wrong conversion would otherwise print
                // a line for nearly every pixel.
                ADD_FAILURE() << std::hex << "(" << x << ", " << y << "): " << pixel_at(a, x, y)
                              << " where SDL_image gives " << pixel_at(b, x, y);
                return false;
            }
        }
    }
    return true;
}

TEST(LoadPlate, EveryKindOfPngGivesWhatSdlImageDecodes) {
    const PngKind kinds[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2, interlaced", PNG_COLOR_TYPE_GRAY, 2, true, false},
        {"grey 4, a transparent grey", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 16, interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"RGB 8, interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"RGB 8, a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"RGB 16, a transparent colour, interlaced", PNG_COLOR_TYPE_RGB, 16, true, true},
        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"RGBA 16, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette 2, transparent entries", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"palette 4, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {"palette 8, transparent entries, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true},
    };
    TemporaryFolder folder;
    // Each kind is loaded in four screen formats. Both files are overwritten on the next turn, so
    // nothing may be read from them after the turn ends.
    for (const PngKind& kind : kinds) {
        const std::filesystem::path path = folder.path() / "kind.png";
        write_png(path, kind, 37, 23);  // odd sides, so interlacing leaves partial blocks
        // A transparent colour or palette entry changes nothing on an opaque plate: held to
        // SDL_image's decode of the same samples without it (SDL_image misreads a transparent
        // grey of fewer than 8 bits).
        const std::filesystem::path opaque = folder.path() / "opaque.png";
        write_png(opaque, {kind.name, kind.colour_type, kind.depth, kind.interlaced, false}, 37,
                  23);
        // The formats of the screens the saver draws on (a 30-bit screen gets 24-bit windows).
        for (Uint32 format : {SCREEN_FORMAT, Uint32{SDL_PIXELFORMAT_ARGB8888},
                              Uint32{SDL_PIXELFORMAT_ABGR8888}, Uint32{SDL_PIXELFORMAT_BGR888}}) {
            SurfacePtr expected = decoded_by_sdl_image(opaque, format);
            SurfacePtr loaded = load_plate(path, format);
            // Stops before same_pixels, which reads through both pointers.
            ASSERT_TRUE(expected && loaded);
            EXPECT_TRUE(same_pixels(loaded.get(), expected.get()))
                << kind.name << " in " << SDL_GetPixelFormatName(format);
        }
    }
}

// Whether two plates keep the same levels, byte for byte.
::testing::AssertionResult same_levels(const Plate& a, const Plate& b) {
    if (a.kept() != b.kept() || a.format() != b.format()) {
        return ::testing::AssertionFailure() << "other levels kept, or another format";
    }
    for (const int index : a.kept()) {
        const ConstPixelView one = a.level(index).pixels;
        const ConstPixelView other = b.level(index).pixels;
        if (one.w != other.w || one.h != other.h) {
            return ::testing::AssertionFailure() << "level " << index << " of another size";
        }
        for (int y = 0; y < one.h; ++y) {
            if (!std::equal(one.row(y), one.row(y) + one.w * 4, other.row(y))) {
                return ::testing::AssertionFailure() << "level " << index << " row " << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(LoadPlate, ThePlatesLevelsMadeAsItsRowsComeAreThoseOfTheWholeDecodedPlate) {
    // The screens ask for the plate itself and its odd level below, for levels deep down, and
    // for a range across an odd and an even level; the file is read row by row or, interlaced,
    // whole.
    TemporaryFolder folder;
    // The third entry shows how two screens share one plate: 64 x 36 sees crops 4.6 to 4.9 times
    // its size and asks for level 4, 120 x 68 sees 2.4 to 2.6 times and asks for level 2, so
    // levels 2 to 4 are kept.
    const std::vector<std::vector<ScreenSize>> screens = {
        {{300, 170}}, {{40, 22}}, {{64, 36}, {120, 68}}, {{17, 11}, {300, 170}}};
    for (const bool interlaced : {false, true}) {
        const std::filesystem::path path = folder.path() / "plate.png";
        write_png(path, {"RGB", PNG_COLOR_TYPE_RGB, 8, interlaced, false}, 331, 187);
        for (const std::vector<ScreenSize>& sizes : screens) {
            const SharedPlate streamed = load_plate_levels(path, SCREEN_FORMAT, sizes);
            // The reference takes the other route on both counts: SDL_image decodes the file, and
            // the levels are made from the finished surface.
            const Plate whole(decoded_by_sdl_image(path, SCREEN_FORMAT), sizes);
            // The lists must agree before the loop, which asks both plates for each index in one
            // of them.
            ASSERT_EQ(streamed->kept(), whole.kept()) << sizes.front().w;
            for (const int index : whole.kept()) {
                const ConstPixelView a = streamed->level(index).pixels;
                const ConstPixelView b = whole.level(index).pixels;
                ASSERT_EQ(a.w, b.w);
                ASSERT_EQ(a.h, b.h);
                for (int y = 0; y < a.h; ++y) {
                    // Compares the four bytes of each pixel and leaves out any padding at the
                    // row's end, which may differ between the two.
                    ASSERT_TRUE(std::equal(a.row(y), a.row(y) + a.w * 4, b.row(y)))
                        << "level " << index << " row " << y << " for " << sizes.front().w
                        << (interlaced ? ", interlaced" : "");
                }
            }
        }
    }
}

TEST(LoadPlate, ALoadStopsAtTheFirstNo) {
    // A PNG, read row by row, and a picture SDL_image decodes whole (a BMP): each answer takes
    // 15 ms, and the load asks again after at most a hundredth of a second of work, so it asks
    // a second time long before the last row; it stops at once when told to. (Both are large
    // enough that their load takes several hundredths of a second after the first answer.)
    TemporaryFolder folder;
    write_png(folder.path() / "plate.png", {"RGB", PNG_COLOR_TYPE_RGB, 8, false, false}, 3000,
              3000);
    SurfacePtr bmp = make_plate(3000, 3000);
    ASSERT_EQ(SDL_SaveBMP(bmp.get(), (folder.path() / "plate.bmp").c_str()), 0);
    for (const char* name : {"plate.png", "plate.bmp"}) {
        const std::filesystem::path path = folder.path() / name;
        // With 1 the first answer is already no; with 2 the first is yes and the second no, which
        // shows that the load goes on after a yes and asks again.
        for (const int stop_at : {1, 2}) {
            int asked = 0;
            const KeepLoading keep_loading = [&] {
                SDL_Delay(15);
                return ++asked < stop_at;
            };
            EXPECT_THROW(load_plate_levels(path, SCREEN_FORMAT, {{150, 84}}, keep_loading),
                         LoadStopped)
                << name;
            // An exact count: a load that asked once more after the no would leave it higher.
            EXPECT_EQ(asked, stop_at) << name;
            // The callback holds the counter by reference, so it has to start from 0 again for the
            // second way of loading.
            asked = 0;
            EXPECT_THROW(load_plate(path, SCREEN_FORMAT, keep_loading), LoadStopped) << name;
            EXPECT_EQ(asked, stop_at) << name;
        }
    }
}

TEST(PlateReadAhead, ItsLevelsAreThoseOfTheFilesLoadInEveryScreenFormat) {
    // Rows held whole, or a ring of three rows the decode waits on, and a ring of one row; the
    // file read row by row or interlaced, whole; the screens' formats in red's and blue's order,
    // with and without alpha, and those converted by other means (bytes in another place, or
    // fewer bits).
    TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "plate.png";
    const std::vector<ScreenSize> screens = {{64, 36}, {300, 170}};
    const std::size_t row_bytes = 331 * 3;  // red, green and blue, as they are held
    const std::pair<std::size_t, std::size_t> rings[] = {
        {PlateReadAhead::WHOLE_UP_TO, PlateReadAhead::LARGE_PLATE_BYTES},
        {0, 3 * row_bytes},
        {0, 1}};
    for (const bool interlaced : {false, true}) {
        write_png(path, {"RGB", PNG_COLOR_TYPE_RGB, 8, interlaced, false}, 331, 187);
        for (const Uint32 format :
             {SCREEN_FORMAT, Uint32{SDL_PIXELFORMAT_ARGB8888}, Uint32{SDL_PIXELFORMAT_ABGR8888},
              Uint32{SDL_PIXELFORMAT_BGR888}, Uint32{SDL_PIXELFORMAT_RGBA8888},
              Uint32{SDL_PIXELFORMAT_ARGB2101010}}) {
            const SharedPlate from_file = load_plate_levels(path, format, screens);
            for (const auto& [whole_up_to, large] : rings) {
                PlateReadAhead ahead(path, whole_up_to, large);
                const SharedPlate from_ahead = load_plate_levels(ahead, format, screens);
                EXPECT_TRUE(same_levels(*from_ahead, *from_file))
                    << SDL_GetPixelFormatName(format) << (interlaced ? ", interlaced" : "")
                    << ", ring of " << large << " bytes";
                // A second load reads the file again, for screens of their own.
                const SharedPlate again = load_plate_levels(ahead, format, {{40, 22}});
                EXPECT_TRUE(same_levels(*again, *load_plate_levels(path, format, {{40, 22}})));
            }
        }
    }
}

TEST(PlateReadAhead, OtherPicturesAndFailuresAreThoseOfTheFilesLoad) {
    // A picture that is not a PNG is decoded by SDL_image when the screen's format is known; a
    // broken or tiny PNG, a missing file and a screen of 16-bit pixels fail as a load of the
    // file does.
    TemporaryFolder folder;
    const auto& root = folder.path();
    SurfacePtr bmp = make_plate(90, 50);
    ASSERT_EQ(SDL_SaveBMP(bmp.get(), (root / "plate.bmp").c_str()), 0);
    SurfacePtr whole = make_plate(64, 64);
    ASSERT_EQ(IMG_SavePNG(whole.get(), (root / "whole.png").c_str()), 0);
    const std::string bytes = testing::read_file(root / "whole.png");
    std::ofstream(root / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    SurfacePtr tiny = make_plate(1, 1);
    ASSERT_EQ(IMG_SavePNG(tiny.get(), (root / "tiny.png").c_str()), 0);
    std::ofstream(root / "text.png") << "not a picture at all";

    const std::vector<ScreenSize> screens = {{40, 22}};
    {
        PlateReadAhead ahead(root / "plate.bmp");
        EXPECT_TRUE(same_levels(*load_plate_levels(ahead, SCREEN_FORMAT, screens),
                                *load_plate_levels(root / "plate.bmp", SCREEN_FORMAT, screens)));
    }
    const auto failure_of = [&](const auto& load) {
        try {
            load();
        } catch (const Failure& failure) {
            return std::to_string(failure.status()) + " " + failure.what();
        }
        return std::string("loaded");
    };
    const std::pair<const char*, Uint32> cases[] = {
        {"truncated.png", SCREEN_FORMAT},      {"tiny.png", SCREEN_FORMAT},
        {"text.png", SCREEN_FORMAT},           {"missing.png", SCREEN_FORMAT},
        {"whole.png", SDL_PIXELFORMAT_RGB565},
    };
    for (const auto& [name, format] : cases) {
        const std::string expected =
            failure_of([&] { load_plate_levels(root / name, format, screens); });
        EXPECT_NE(expected, "loaded") << name;
        PlateReadAhead ahead(root / name);
        EXPECT_EQ(failure_of([&] { load_plate_levels(ahead, format, screens); }), expected) << name;
    }
}

TEST(PlateReadAhead, ItsLoadStopsAtTheFirstNoAndItsEndStopsTheDecode) {
    // A large plate, its rows held in a ring of a few: the load asks between the rows it waits
    // for and takes, and stops when told to. A read ahead nobody loads from, or whose load
    // stopped, ends with its decode (else this test would not end).
    TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "plate.png";
    write_png(path, {"RGB", PNG_COLOR_TYPE_RGB, 8, false, false}, 3000, 3000);
    for (const int stop_at : {1, 2}) {
        int asked = 0;
        const KeepLoading keep_loading = [&] {
            SDL_Delay(15);
            return ++asked < stop_at;
        };
        PlateReadAhead ahead(path, 0, 3000 * 4 * 8);
        EXPECT_THROW(load_plate_levels(ahead, SCREEN_FORMAT, {{150, 84}}, keep_loading),
                     LoadStopped);
        EXPECT_EQ(asked, stop_at);
    }
    PlateReadAhead unused(path, 0, 3000 * 4 * 8);
}

}  // namespace
}  // namespace orvalen
