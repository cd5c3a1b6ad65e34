// How much of a pattern finer than the screen survives a shrink as false detail: one-pixel
// stripes, black and white, shrunk at the scales the saver uses. A filter that averages every
// source pixel in gives an even grey; one that samples gives bands. Printed: the residual, the
// root mean square distance of the output from its mean, in grey levels, for our resize and for
// libyuv's ARGBScale with its box filter.
#include <libyuv/scale_argb.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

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
    return 0;
}
