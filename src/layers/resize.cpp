#include "layers/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "layers/resize_kernels.hpp"

namespace orvalen {

using namespace resize_detail;

bool runs_here(Kernel kernel) {
#if ORVALEN_RESIZE_X86
    __builtin_cpu_init();
    switch (kernel) {
        case Kernel::avx2:
            return __builtin_cpu_supports("avx2");
        default:
            return true;  // SSE2 is part of x86-64
    }
#else
    return kernel == Kernel::plain;
#endif
}

Kernel best_kernel() {
    for (Kernel kernel : {Kernel::avx2, Kernel::sse2}) {
        if (runs_here(kernel)) {
            return kernel;
        }
    }
    return Kernel::plain;
}

void resize_detail::build_axis(Axis& axis, double first, double length, int in, int out) {
    const double scale = length / out;
    // Enlarging interpolates between the two nearest inputs; shrinking widens the triangle so
    // that every input falls under some output.
    const double radius = std::max(scale, 1.0);

    auto first_tap = [&](int i) {
        const double centre = first + (i + 0.5) * scale - 0.5;
        return std::max(0, static_cast<int>(std::floor(centre - radius)) + 1);
    };
    auto last_tap = [&](int i) {
        const double centre = first + (i + 0.5) * scale - 0.5;
        return std::min(in - 1, static_cast<int>(std::ceil(centre + radius)) - 1);
    };
    axis.taps = 1;
    for (int i = 0; i < out; ++i) {
        axis.taps = std::max(axis.taps, last_tap(i) - first_tap(i) + 1);
    }
    axis.start.assign(out, 0);
    axis.weight.assign(static_cast<std::size_t>(out) * axis.taps, 0);

    std::vector<double> exact(axis.taps);
    for (int i = 0; i < out; ++i) {
        const double centre = first + (i + 0.5) * scale - 0.5;
        const int first = first_tap(i);
        const int last = last_tap(i);
        // Every output reads the same number of taps; near the far edge the window slides left
        // and the extra taps get weight zero.
        const int start = std::min(first, in - axis.taps);
        axis.start[i] = start;
        double total = 0;
        for (int k = 0; k < axis.taps; ++k) {
            const int j = start + k;
            exact[k] = j < first || j > last ? 0.0 : 1.0 - std::abs(j - centre) / radius;
            total += exact[k];
        }
        // Rounded weights, with the rounding error given to the heaviest so they sum to one.
        std::int16_t* weight = &axis.weight[static_cast<std::size_t>(i) * axis.taps];
        int sum = 0;
        int heaviest = 0;
        for (int k = 0; k < axis.taps; ++k) {
            weight[k] = static_cast<std::int16_t>(std::lround(exact[k] / total * WEIGHT_ONE));
            sum += weight[k];
            if (weight[k] > weight[heaviest]) {
                heaviest = k;
            }
        }
        weight[heaviest] = static_cast<std::int16_t>(weight[heaviest] + WEIGHT_ONE - sum);
    }
}

void Resizer::resize(ConstPixelView source, PixelRect crop, PixelView destination) {
    resize(source,
           SourceWindow{crop, 0, 0, static_cast<double>(crop.w), static_cast<double>(crop.h)},
           destination);
}

void Resizer::resize(ConstPixelView source, const SourceWindow& window, PixelView destination) {
    const PixelRect& crop = window.bounds;
    const int dst_w = destination.w;
    const int dst_h = destination.h;
    build_axis(horizontal_, window.x, window.w, crop.w, dst_w);
    build_axis(vertical_, window.y, window.h, crop.h, dst_h);
    const int row_bytes = crop.w * 4;
    row_.assign(static_cast<std::size_t>(crop.w + ROW_PAD_PIXELS) * 4, 0);

    horizontal16_.resize(horizontal_.weight.size());
    std::transform(horizontal_.weight.begin(), horizontal_.weight.end(), horizontal16_.begin(),
                   weight16);
    vertical16_.resize(vertical_.weight.size());
    std::transform(vertical_.weight.begin(), vertical_.weight.end(), vertical16_.begin(), weight16);
    // Each tap pair's two weights, four times each, laid out as spread_index says.
    const int taps = horizontal_.taps;
    const int pair_count = (taps + 1) / 2;
    spread_.assign(static_cast<std::size_t>(dst_w + 1) * pair_count * 8, 0);
    for (int x = 0; x < dst_w; ++x) {
        for (int k = 0; k < pair_count; ++k) {
            std::uint16_t* lanes = &spread_[spread_index(x, k, pair_count)];
            const std::uint16_t* weight = &horizontal16_[static_cast<std::size_t>(x) * taps];
            std::fill(lanes, lanes + 4, weight[2 * k]);
            std::fill(lanes + 4, lanes + 8, 2 * k + 1 < taps ? weight[2 * k + 1] : 0);
        }
    }

    const std::uint8_t* origin = source.row(crop.y) + crop.x * 4;
    rows_.resize(vertical_.taps);
    const std::uint8_t** rows = rows_.data();
    // Vertical first, into one row of the crop's width, then across into the destination row.
    // For the near-uniform scales used here both orders cost the same number of taps, the
    // vertical ones are the cheaper, and this order needs only a single scratch row.
    for (int y = 0; y < dst_h; ++y) {
        for (int k = 0; k < vertical_.taps; ++k) {
            rows[k] = origin + static_cast<std::ptrdiff_t>(vertical_.start[y] + k) * source.pitch;
        }
        const std::uint16_t* weight = &vertical16_[static_cast<std::size_t>(y) * vertical_.taps];
        std::uint8_t* out = destination.row(y);
        switch (kernel_) {
#if ORVALEN_RESIZE_X86
            case Kernel::sse2:
                vertical_sse2(rows, weight, vertical_.taps, row_bytes, row_.data());
                horizontal_sse2(row_.data(), horizontal_, spread_, dst_w, out);
                break;
            case Kernel::avx2:
                vertical_avx2_any(rows, weight, vertical_.taps, row_bytes, row_.data());
                horizontal_avx2_any(row_.data(), horizontal_, spread_, dst_w, out);
                break;
#endif
            default:
                vertical_plain(rows, weight, vertical_.taps, row_bytes, row_.data(), 0);
                horizontal_plain(row_.data(), horizontal_, horizontal16_, dst_w, out);
                break;
        }
    }
}

}  // namespace orvalen
