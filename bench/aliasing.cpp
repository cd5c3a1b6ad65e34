// How much of a pattern finer than the screen survives a shrink as false detail: one-pixel
// stripes, black and white, shrunk at the scales the saver uses. A filter that averages every
// source pixel in gives an even grey; one that samples gives bands. Printed: the residual, the
// root mean square distance of the output from its mean, in grey levels, for our resize and for
// libyuv's ARGBScale with its box filter; then for the saver's picture, which shrinks the crop
// from the plate's level that level_for picks, beside our resize straight from the plate.
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "layers/crop_path.hpp"
#include "layers/cruise_plate.hpp"
#include "layers/plate.hpp"
#include "layers/resize.hpp"

namespace {

constexpr int SOURCE_W = 1861;
constexpr int SOURCE_H = 64;

// Stripes of `period` pixels' repeat: the first half white, the rest black.
std::vector<std::uint8_t> stripes(int period) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(SOURCE_W) * SOURCE_H * 4);
    for (int y = 0; y < SOURCE_H; ++y) {
        for (int x = 0; x < SOURCE_W; ++x) {
            const std::uint8_t value = x % period < period / 2 ? 255 : 0;
            for (int byte = 0; byte < 4; ++byte) {
                pixels[(static_cast<std::size_t>(y) * SOURCE_W + x) * 4 + byte] = value;
            }
        }
    }
    return pixels;
}

// The residual over the output's middle rows and columns (edges aside), of its first byte.
double residual(const std::vector<std::uint8_t>& out, int w, int h) {
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = h / 4; y < h - h / 4; ++y) {
        for (int x = 4; x < w - 4; ++x) {
            const double value = out[(static_cast<std::size_t>(y) * w + x) * 4];
            sum += value;
            squares += value * value;
            ++count;
        }
    }
    const double mean = sum / count;
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

}  // namespace

int main() {
    std::printf("%-28s%10s%10s\n", "stripes residual (grey)", "ours", "libyuv");
    for (int period : {2, 3}) {
        const std::vector<std::uint8_t> source = stripes(period);
        for (double scale : {1.2, 1.45, 1.875}) {
            const int w = static_cast<int>(SOURCE_W / scale);
            const int h = static_cast<int>(SOURCE_H / scale);
            std::vector<std::uint8_t> ours(static_cast<std::size_t>(w) * h * 4);
            std::vector<std::uint8_t> theirs(ours.size());
            orvalen::Resizer().resize(
                orvalen::ConstPixelView{source.data(), SOURCE_W * 4, SOURCE_W, SOURCE_H},
                orvalen::PixelRect{0, 0, SOURCE_W, SOURCE_H},
                orvalen::PixelView{ours.data(), w * 4, w, h});
            libyuv::ARGBScale(source.data(), SOURCE_W * 4, SOURCE_W, SOURCE_H, theirs.data(), w * 4,
                              w, h, libyuv::kFilterBox);
            char name[64];
            std::snprintf(name, sizeof name, "period %d, shrunk %.4g times", period, scale);
            std::printf("%-28s%10.2f%10.2f\n", name, residual(ours, w, h), residual(theirs, w, h));
        }
    }
    // The saver's crop at t = 0 is the plate's cover of the screen shrunk 1.1 times, here 1691 x
    // 58 whatever the screen; the screen's width sets the shrink.
    std::printf("\n%-28s%10s%10s\n", "the saver's picture", "levels", "plate");
    for (int period : {2, 3}) {
        const std::vector<std::uint8_t> source = stripes(period);
        for (double scale : {1.2, 1.45, 1.6, 1.875}) {
            const int w = static_cast<int>(SOURCE_W / 1.1 / scale);
            const int h = std::max(8, SOURCE_H * w / SOURCE_W);
            orvalen::SurfacePtr image(
                SDL_CreateRGBSurfaceWithFormat(0, SOURCE_W, SOURCE_H, 32, SDL_PIXELFORMAT_RGB888));
            orvalen::SurfacePtr screen(
                SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
            if (!image || !screen) {
                return 1;
            }
            const orvalen::PixelView pixels = orvalen::view_of(image.get());
            for (int y = 0; y < SOURCE_H; ++y) {
                std::memcpy(pixels.row(y), &source[static_cast<std::size_t>(y) * SOURCE_W * 4],
                            static_cast<std::size_t>(SOURCE_W) * 4);
            }
            const orvalen::PixelRect crop = orvalen::CropPath(SOURCE_W, SOURCE_H, w, h).at(0);
            std::vector<std::uint8_t> direct(static_cast<std::size_t>(w) * h * 4);
            orvalen::Resizer().resize(orvalen::view_of(image.get()), crop,
                                      orvalen::PixelView{direct.data(), w * 4, w, h});
            orvalen::CruisePlate plate(orvalen::share_plate(std::move(image), {{w, h}}), w, h);
            plate.draw_crop(screen.get(), crop);
            std::vector<std::uint8_t> drawn(direct.size());
            for (int y = 0; y < h; ++y) {
                std::memcpy(&drawn[static_cast<std::size_t>(y) * w * 4],
                            orvalen::view_of(screen.get()).row(y), static_cast<std::size_t>(w) * 4);
            }
            char name[64];
            std::snprintf(name, sizeof name, "period %d, shrunk %.4g times", period,
                          static_cast<double>(crop.w) / w);
            std::printf("%-28s%10.2f%10.2f\n", name, residual(drawn, w, h), residual(direct, w, h));
        }
    }
    return 0;
}
