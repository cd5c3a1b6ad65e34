#include "layers/resize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter_reference.hpp"
#include "fixtures.hpp"

namespace orvalen {
namespace {

using testing::make_plate;
using testing::make_surface;
using testing::pixel_at;

using Kernels = resize_detail::Kernels;

// ORVALEN_TARGET names the only instruction set the resize may choose (as bench/run takes it),
// so that the tests of the chosen kernels run on each target in turn.
class ChosenTarget : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* target = std::getenv("ORVALEN_TARGET");
        if (target != nullptr && *target != 0) {
            ASSERT_TRUE(resize_detail::restrict_vector_kernels(target))
                << "ORVALEN_TARGET=" << target << " is not built, or does not run here";
            ASSERT_STREQ(kernels_name(vector_kernels()), target);
        }
    }
};
const ::testing::Environment* const CHOSEN_TARGET =
    ::testing::AddGlobalTestEnvironment(new ChosenTarget);

// The vector kernels of every instruction set built that this processor runs, each to be held to
// the plain ones' bytes.
const std::vector<const Kernels*>& fast_kernels() {
    static const std::vector<const Kernels*> every = [] {
        std::vector<const Kernels*> kernels = every_vector_kernels();
        for (const Kernels* kernel : kernels) {
            std::printf("vector kernels for %s\n", kernels_name(*kernel));
        }
        std::printf("the resize chooses %s\n", kernels_name(vector_kernels()));
        return kernels;
    }();
    return every;
}

// The plain kernels, then every vector one.
std::vector<const Kernels*> all_kernels() {
    std::vector<const Kernels*> kernels = fast_kernels();
    kernels.insert(kernels.begin(), &plain_kernels());
    return kernels;
}

SurfacePtr resized(SDL_Surface* source, PixelRect crop, int w, int h, const Kernels& kernel) {
    SurfacePtr out = make_surface(w, h);
    Resizer resizer(kernel);
    resizer.resize(view_of(source), crop, view_of(out.get()));
    return out;
}

double reference_value(SDL_Surface* source, PixelRect crop, int w, int h, int x, int y, int byte) {
    const auto input = [&](int a, int b) { return view_of(source).row(b)[a * 4 + byte]; };
    return testing::filtered_value(input, crop.x + crop.w, crop.y + crop.h, crop.x, crop.y, crop.w,
                                   crop.h, w, h, x, y);
}

struct ResizeCase {
    int pw, ph;
    PixelRect crop;
    int w, h;
};
// Shrinking and enlarging, uneven widths (so the vector loops leave tails), crops away from the
// origin, and crops down to two pixels; between them two, three, four and more taps an output.
// The last enlarges about 1.1 times, as the saver does at 4K, onto 203 columns: twelve sixteens,
// an eight and three.
const ResizeCase CASES[] = {
    {400, 240, {31, 17, 317, 191}, 160, 90}, {400, 240, {5, 3, 150, 83}, 160, 90},
    {400, 240, {0, 0, 400, 240}, 123, 77},   {300, 200, {9, 11, 101, 57}, 263, 149},
    {50, 50, {20, 30, 2, 2}, 160, 90},       {200, 100, {1, 1, 197, 97}, 3, 2},
    {64, 64, {3, 2, 33, 61}, 61, 7},         {260, 150, {13, 9, 232, 131}, 156, 88},
    {300, 200, {5, 7, 256, 150}, 160, 94},   {400, 240, {7, 5, 183, 101}, 203, 112},
};

TEST(Resize, AllKernelsGiveTheSameBytes) {
    ASSERT_FALSE(fast_kernels().empty());
    for (const ResizeCase& c : CASES) {
        SurfacePtr plate = make_plate(c.pw, c.ph);
        SurfacePtr plain = resized(plate.get(), c.crop, c.w, c.h, plain_kernels());
        for (const Kernels* kernel : fast_kernels()) {
            SurfacePtr fast = resized(plate.get(), c.crop, c.w, c.h, *kernel);
            for (int y = 0; y < c.h; ++y) {
                ASSERT_EQ(std::memcmp(static_cast<std::uint8_t*>(plain->pixels) + y * plain->pitch,
                                      static_cast<std::uint8_t*>(fast->pixels) + y * fast->pitch,
                                      static_cast<std::size_t>(c.w) * 4),
                          0)
                    << kernels_name(*kernel) << ", row " << y << ", crop " << c.crop.w << "x"
                    << c.crop.h << " to " << c.w << "x" << c.h;
            }
        }
    }
}

TEST(Resize, AResizerUsedAgainGivesWhatANewOneGives) {
    // The saver keeps one resizer and changes its crop at most redraws: sometimes one axis alone,
    // sometimes the order of the passes with the same horizontal weights, sometimes back to a
    // geometry it had before.
    const struct {
        PixelRect crop;
        int w, h;
    } steps[] = {
        {{31, 17, 317, 191}, 160, 90}, {{31, 17, 317, 150}, 160, 90}, {{9, 11, 101, 57}, 263, 149},
        {{9, 11, 101, 120}, 263, 149}, {{12, 4, 101, 120}, 263, 149}, {{31, 17, 317, 191}, 160, 90},
        {{7, 5, 183, 101}, 203, 112},  {{7, 5, 183, 101}, 160, 112},
    };
    SurfacePtr plate = make_plate(400, 240);
    for (const Kernels* kernel : all_kernels()) {
        Resizer kept(*kernel);
        for (const auto& step : steps) {
            SurfacePtr out = make_surface(step.w, step.h);
            kept.resize(view_of(plate.get()), step.crop, view_of(out.get()));
            SurfacePtr fresh = resized(plate.get(), step.crop, step.w, step.h, *kernel);
            EXPECT_EQ(testing::count_differences(out.get(), fresh.get(), "resize_again"), 0)
                << kernels_name(*kernel) << ", crop " << step.crop.x << "," << step.crop.y << " "
                << step.crop.w << "x" << step.crop.h << " to " << step.w << "x" << step.h;
        }
    }
}

// Every kernel on one row of grey pixels, read back as the green channel.
std::vector<int> resized_row(const std::vector<int>& values, int w, const Kernels& kernel) {
    const int n = static_cast<int>(values.size());
    SurfacePtr row = make_surface(n, 1);
    for (int x = 0; x < n; ++x) {
        pixel_at(row.get(), x, 0) = SDL_MapRGB(row->format, values[x], values[x], values[x]);
    }
    SurfacePtr out = resized(row.get(), {0, 0, n, 1}, w, 1, kernel);
    std::vector<int> result;
    for (int x = 0; x < w; ++x) {
        result.push_back(testing::rgb_at(out.get(), x, 0).g);
    }
    return result;
}

TEST(Resize, HandWorkedRows) {
    // Worked on paper from the filter's definition, not from its code. Output i is centred on
    // input (i + 0.5) x scale - 0.5 and weighs inputs by a triangle of half-width max(scale, 1),
    // normalised over the inputs inside the plate.
    struct Case {
        std::vector<int> in;
        int w;
        std::vector<int> out;
    };
    const Case cases[] = {
        // 4 to 2: centres 0.5 and 2.5, half-width 2, so weights 3:3:1 and 1:3:3 (sevenths):
        // (3 x 0 + 3 x 70 + 140) / 7 = 50 and (70 + 3 x 140 + 3 x 210) / 7 = 160.
        {{0, 70, 140, 210}, 2, {50, 160}},
        // 2 to 4: centres -0.25, 0.25, 0.75, 1.25, half-width 1: the ends hold the end pixels,
        // the middle two lie a quarter and three quarters of the way.
        {{0, 200}, 4, {0, 50, 150, 200}},
        // 3 to 1: centre 1, half-width 3, weights 2:3:2 (sevenths): (2 x 7 + 3 x 70 + 2 x 140) / 7.
        {{7, 70, 140}, 1, {72}},
    };
    for (const Case& c : cases) {
        for (const Kernels* kernel : {&plain_kernels(), &vector_kernels()}) {
            const std::vector<int> out = resized_row(c.in, c.w, *kernel);
            ASSERT_EQ(out.size(), c.out.size());
            for (std::size_t i = 0; i < out.size(); ++i) {
                EXPECT_NEAR(out[i], c.out[i], 1) << "output " << i << " of " << c.in.size()
                                                 << " to " << c.w << ", " << kernels_name(*kernel);
            }
        }
    }
}

TEST(Resize, AllKernelsGiveTheSameBytesOnAFractionalWindow) {
    // A crop on a smaller level of the plate: corner and size need not be whole pixels.
    // Shrunk, and enlarged enough to go across first.
    SurfacePtr plate = make_plate(200, 120);
    const struct {
        SourceWindow window;
        int w, h;
    } cases[] = {{{{9, 7, 153, 86}, 0.37, 0.81, 151.5, 84.25}, 101, 57},
                 {{{9, 7, 61, 35}, 0.37, 0.81, 59.5, 33.25}, 150, 87}};
    const std::vector<const Kernels*> kernels = all_kernels();
    for (const auto& c : cases) {
        std::vector<SurfacePtr> outputs;
        for (const Kernels* kernel : kernels) {
            SurfacePtr out = make_surface(c.w, c.h);
            Resizer(*kernel).resize(view_of(plate.get()), c.window, view_of(out.get()));
            outputs.push_back(std::move(out));
        }
        for (std::size_t k = 1; k < outputs.size(); ++k) {
            EXPECT_EQ(
                testing::count_differences(outputs[k].get(), outputs[0].get(), "resize_window"), 0)
                << kernels_name(*kernels[k]) << ", to " << c.w << "x" << c.h;
        }
    }
}

TEST(Resize, WithinOneOfTheExactFilter) {
    for (const ResizeCase& c : CASES) {
        SurfacePtr plate = make_plate(c.pw, c.ph);
        SurfacePtr out = resized(plate.get(), c.crop, c.w, c.h, vector_kernels());
        double worst = 0;
        for (int y = 0; y < c.h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(out->pixels) + y * out->pitch;
            for (int x = 0; x < c.w; ++x) {
                for (int byte = 0; byte < 3; ++byte) {
                    const double exact = reference_value(plate.get(), c.crop, c.w, c.h, x, y, byte);
                    worst = std::max(worst, std::abs(row[x * 4 + byte] - exact));
                }
            }
        }
        EXPECT_LE(worst, 1.0) << c.crop.w << "x" << c.crop.h << " to " << c.w << "x" << c.h;
    }
}

TEST(Resize, FlatColourStaysExactAndEqualSizeIsACopy) {
    SurfacePtr flat = make_surface(97, 61);
    SDL_FillRect(flat.get(), nullptr, SDL_MapRGB(flat->format, 201, 13, 77));
    for (auto [w, h] : {std::pair{160, 90}, {31, 17}, {97, 61}}) {
        SurfacePtr out = resized(flat.get(), {0, 0, 97, 61}, w, h, vector_kernels());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(testing::rgb_at(out.get(), x, y), (testing::Rgb{201, 13, 77}));
            }
        }
    }
    SurfacePtr plate = make_plate(120, 80);
    SurfacePtr same = resized(plate.get(), {10, 5, 100, 70}, 100, 70, vector_kernels());
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(testing::rgb_at(same.get(), x, y),
                      testing::rgb_at(plate.get(), 10 + x, 5 + y));
        }
    }
}

TEST(Resize, ShrinkingAveragesAndEnlargingInterpolates) {
    // A one-pixel checker shrunk three times comes out mid-grey, not black or white.
    SurfacePtr checker = make_surface(96, 96);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            pixel_at(checker.get(), x, y) =
                (x + y) % 2 == 0 ? SDL_MapRGB(checker->format, 255, 255, 255) : 0;
        }
    }
    SurfacePtr small = resized(checker.get(), {0, 0, 96, 96}, 32, 32, vector_kernels());
    for (int y = 2; y < 30; ++y) {
        for (int x = 2; x < 30; ++x) {
            ASSERT_NEAR(testing::rgb_at(small.get(), x, y).g, 127.5, 16) << x << "," << y;
        }
    }
    // Black beside white, enlarged: a ramp between them, every step rising.
    SurfacePtr pair = make_surface(2, 2);
    pixel_at(pair.get(), 1, 0) = pixel_at(pair.get(), 1, 1) =
        SDL_MapRGB(pair->format, 255, 255, 255);
    SurfacePtr ramp = resized(pair.get(), {0, 0, 2, 2}, 40, 4, vector_kernels());
    int previous = -1;
    int distinct = 0;
    for (int x = 0; x < 40; ++x) {
        const int value = testing::rgb_at(ramp.get(), x, 1).r;
        ASSERT_GE(value, previous);
        distinct += value != previous ? 1 : 0;
        previous = value;
    }
    EXPECT_GT(distinct, 15);
}

TEST(Resize, FineStripesShrinkToAnEvenGrey) {
    // One-pixel stripes, black and white, shrunk at the saver's scales. Every source pixel is
    // averaged in, so little of the stripes survives as false bands; a filter that samples two
    // pixels an output leaves bands of about 74 grey levels here at both scales.
    const int source_w = 373;
    SurfacePtr stripes = make_surface(source_w, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < source_w; ++x) {
            pixel_at(stripes.get(), x, y) =
                x % 2 == 0 ? SDL_MapRGB(stripes->format, 255, 255, 255) : 0;
        }
    }
    struct Case {
        double scale;
        double most;  // grey levels, root mean square about the mean
    };
    for (const Case c : {Case{1.45, 24}, Case{1.875, 3}}) {
        const int w = static_cast<int>(source_w / c.scale);
        for (const Kernels* kernel : {&plain_kernels(), &vector_kernels()}) {
            SurfacePtr out = resized(stripes.get(), {0, 0, source_w, 8}, w, 4, *kernel);
            double sum = 0;
            double squares = 0;
            int count = 0;
            for (int x = 4; x < w - 4; ++x) {
                const double value = testing::rgb_at(out.get(), x, 2).g;
                sum += value;
                squares += value * value;
                ++count;
            }
            const double mean = sum / count;
            EXPECT_NEAR(mean, 127.5, 2) << "scale " << c.scale;
            EXPECT_LT(std::sqrt(squares / count - mean * mean), c.most)
                << "scale " << c.scale << ", " << kernels_name(*kernel);
        }
    }
}

}  // namespace
}  // namespace orvalen
