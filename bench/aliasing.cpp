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
#include <cstdlib>

#include "layers/crop_path.hpp"
#include "layers/cruise_plate.hpp"
#include "layers/plate.hpp"
#include "layers/resize.hpp"

namespace {

constexpr int SOURCE_W = 1861;
constexpr int SOURCE_H = 64;

orvalen::SurfacePtr surface(int w, int h) {
    orvalen::SurfacePtr made(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
    if (!made) {
        std::abort();
    }
    return made;
}

// Stripes of `period` pixels' repeat: the first half white, the rest black.
orvalen::SurfacePtr stripes(int period) {
    orvalen::SurfacePtr plate = surface(SOURCE_W, SOURCE_H);
    const orvalen::PixelView pixels = orvalen::view_of(plate.get());
    for (int y = 0; y < SOURCE_H; ++y) {
        for (int x = 0; x < SOURCE_W * 4; ++x) {
            pixels.row(y)[x] = x / 4 % period < period / 2 ? 255 : 0;
        }
    }
    return plate;
}

// The residual over the output's middle rows and columns (edges aside), of its first byte.
double residual(SDL_Surface* out) {
    const orvalen::ConstPixelView pixels = orvalen::view_of(out);
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = pixels.h / 4; y < pixels.h - pixels.h / 4; ++y) {
        for (int x = 4; x < pixels.w - 4; ++x) {
            const double value = pixels.row(y)[x * 4];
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
        const orvalen::SurfacePtr source = stripes(period);
        for (double scale : {1.2, 1.45, 1.875}) {
            const int w = static_cast<int>(SOURCE_W / scale);
            const int h = static_cast<int>(SOURCE_H / scale);
            orvalen::SurfacePtr ours = surface(w, h);
            orvalen::SurfacePtr theirs = surface(w, h);
            orvalen::Resizer().resize(orvalen::view_of(source.get()),
                                      orvalen::PixelRect{0, 0, SOURCE_W, SOURCE_H},
                                      orvalen::view_of(ours.get()));
            libyuv::ARGBScale(static_cast<const std::uint8_t*>(source->pixels), source->pitch,
                              SOURCE_W, SOURCE_H, static_cast<std::uint8_t*>(theirs->pixels),
                              theirs->pitch, w, h, libyuv::kFilterBox);
            char name[64];
            std::snprintf(name, sizeof name, "period %d, shrunk %.4g times", period, scale);
            std::printf("%-28s%10.2f%10.2f\n", name, residual(ours.get()), residual(theirs.get()));
        }
    }
    // The saver's crop at t = 0 is the plate's cover of the screen shrunk 1.1 times, here 1691 x
    // 58 whatever the screen; the screen's width sets the shrink.
    std::printf("\n%-28s%10s%10s\n", "the saver's picture", "levels", "plate");
    for (int period : {2, 3}) {
        for (double scale : {1.2, 1.45, 1.6, 1.875}) {
            const int w = static_cast<int>(SOURCE_W / 1.1 / scale);
            const int h = std::max(8, SOURCE_H * w / SOURCE_W);
            orvalen::SurfacePtr source = stripes(period);
            const orvalen::PixelRect crop = orvalen::CropPath(SOURCE_W, SOURCE_H, w, h).at(0);
            orvalen::SurfacePtr direct = surface(w, h);
            orvalen::Resizer().resize(orvalen::view_of(source.get()), crop,
                                      orvalen::view_of(direct.get()));
            orvalen::SurfacePtr drawn = surface(w, h);
            orvalen::CruisePlate(orvalen::share_plate(std::move(source), {{w, h}}), w, h)
                .draw_crop(drawn.get(), crop);
            char name[64];
            std::snprintf(name, sizeof name, "period %d, shrunk %.4g times", period,
                          static_cast<double>(crop.w) / w);
            std::printf("%-28s%10.2f%10.2f\n", name, residual(drawn.get()), residual(direct.get()));
        }
    }
    return 0;
}
