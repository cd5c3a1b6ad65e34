#include "layers/resize.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvalen {
namespace {

// Both passes multiply a 16-bit sample with a 16-bit weight and keep the high half of the
// product, so every tap is one multiply and every sum stays in 16 bits. The vertical pass
// shifts each byte up by 8, so its row holds the filtered value in 1/256 steps (at most
// 255 << 8); the horizontal pass rounds that back to a byte.
constexpr int WEIGHT16_SHIFT = 16 - Resizer::WEIGHT_BITS;
constexpr int ROW_BITS = 8;
// The row is padded so the paired kernels may read one pixel past an odd number of taps.
constexpr int ROW_PAD_PIXELS = 1;

// A weight in 16 bits, the whole one held just below 1 << 16.
std::uint16_t weight16(std::int16_t weight) {
    return static_cast<std::uint16_t>(std::min(0xffff, weight << WEIGHT16_SHIFT));
}

std::uint32_t weighed(std::uint32_t sample, std::uint16_t weight) {
    return sample * weight >> 16;
}

std::uint8_t to_byte(std::uint32_t row_value) {
    return static_cast<std::uint8_t>((row_value + (1 << (ROW_BITS - 1))) >> ROW_BITS);
}

// ---- plain C++ ----

void vertical_plain(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                    int bytes, std::uint16_t* out, int from) {
    for (int i = from; i < bytes; ++i) {
        std::uint32_t sum = 0;
        for (int k = 0; k < taps; ++k) {
            sum += weighed(static_cast<std::uint32_t>(rows[k][i]) << ROW_BITS, weight[k]);
        }
        out[i] = static_cast<std::uint16_t>(sum);
    }
}

void horizontal_plain(const std::uint16_t* row, const Resizer::Axis& axis,
                      const std::vector<std::uint16_t>& weights, int out_w, std::uint8_t* out) {
    for (int x = 0; x < out_w; ++x) {
        const std::uint16_t* first = row + axis.start[x] * 4;
        const std::uint16_t* weight = &weights[static_cast<std::size_t>(x) * axis.taps];
        for (int channel = 0; channel < 4; ++channel) {
            std::uint32_t sum = 0;
            for (int k = 0; k < axis.taps; ++k) {
                sum += weighed(first[k * 4 + channel], weight[k]);
            }
            out[x * 4 + channel] = to_byte(sum);
        }
    }
}

// ---- SSE2, on any x86-64 ----

// Even and odd bytes are weighed apart, each moved to the high byte of its 16-bit word by a
// shift or a mask, so the loop needs no shuffles; one interleave at the end restores the order.
void vertical_sse2(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                   int bytes, std::uint16_t* out) {
    const __m128i odd_mask = _mm_set1_epi16(static_cast<short>(0xff00));
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
        for (int k = 0; k < taps; ++k) {
            const __m128i w = _mm_set1_epi16(static_cast<short>(weight[k]));
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            even = _mm_add_epi16(even, _mm_mulhi_epu16(_mm_slli_epi16(bytes16, 8), w));
            odd = _mm_add_epi16(odd, _mm_mulhi_epu16(_mm_and_si128(bytes16, odd_mask), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(even, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi16(even, odd));
    }
    vertical_plain(rows, weight, taps, bytes, out, i);
}

// One output pixel: each step weighs two neighbouring pixels (eight samples) at once, the
// first pixel's channels in the low half and the second's in the high half, which are added
// at the end. `spread` holds each tap pair's two weights, four times each.
inline __m128i horizontal_pixel_sse2(const std::uint16_t* first, const std::uint16_t* spread,
                                     int pair_count) {
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < pair_count; ++k) {
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k * 8));
        const __m128i weight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread + k * 16));
        sum = _mm_add_epi16(sum, _mm_mulhi_epu16(two, weight));
    }
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(1 << (ROW_BITS - 1))), ROW_BITS);
    return _mm_packus_epi16(sum, sum);
}

// Where output x's weights for tap pair k begin in the spread table: outputs go in twos, so
// that one 256-bit load holds a pair of outputs' weights.
std::size_t spread_index(int x, int k, int pair_count) {
    return ((static_cast<std::size_t>(x / 2) * pair_count + k) * 2 + x % 2) * 8;
}

void horizontal_sse2(const std::uint16_t* row, const Resizer::Axis& axis,
                     const std::vector<std::uint16_t>& spread, int out_w, std::uint8_t* out) {
    const int pair_count = (axis.taps + 1) / 2;
    for (int x = 0; x < out_w; ++x) {
        // Odd outputs step through the table with their own stride (see spread_index).
        const __m128i bytes = horizontal_pixel_sse2(
            row + axis.start[x] * 4, &spread[spread_index(x, 0, pair_count)], pair_count);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + x * 4, &pixel, 4);
    }
}

// ---- AVX2, chosen at run time ----

// TAPS is the number of taps when it is small enough to unroll, 0 otherwise.
template <int TAPS>
__attribute__((target("avx2"))) void vertical_avx2(const std::uint8_t* const* rows,
                                                   const std::uint16_t* weight, int taps, int bytes,
                                                   std::uint16_t* out) {
    const int count = TAPS != 0 ? TAPS : taps;
    const __m256i odd_mask = _mm256_set1_epi16(static_cast<short>(0xff00));
    // Unrolled, the weights stay in registers for the whole row.
    __m256i fixed[TAPS != 0 ? TAPS : 1];
    for (int k = 0; k < TAPS; ++k) {
        fixed[k] = _mm256_set1_epi16(static_cast<short>(weight[k]));
    }
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
        for (int k = 0; k < count; ++k) {
            const __m256i w =
                TAPS != 0 ? fixed[k] : _mm256_set1_epi16(static_cast<short>(weight[k]));
            const __m256i bytes32 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            even = _mm256_add_epi16(even, _mm256_mulhi_epu16(_mm256_slli_epi16(bytes32, 8), w));
            odd = _mm256_add_epi16(odd, _mm256_mulhi_epu16(_mm256_and_si256(bytes32, odd_mask), w));
        }
        // The interleaves work within 128-bit lanes; the permutes put the halves back in order.
        const __m256i low = _mm256_unpacklo_epi16(even, odd);
        const __m256i high = _mm256_unpackhi_epi16(even, odd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    vertical_plain(rows, weight, taps, bytes, out, i);
}

void vertical_avx2_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                       int bytes, std::uint16_t* out) {
    switch (taps) {
        case 2:
            return vertical_avx2<2>(rows, weight, taps, bytes, out);
        case 3:
            return vertical_avx2<3>(rows, weight, taps, bytes, out);
        case 4:
            return vertical_avx2<4>(rows, weight, taps, bytes, out);
        case 5:
            return vertical_avx2<5>(rows, weight, taps, bytes, out);
        default:
            return vertical_avx2<0>(rows, weight, taps, bytes, out);
    }
}

// Two pixels' samples from a, in the low lane, and two from b, in the high lane.
__attribute__((target("avx2"))) inline __m256i two_pixels(const std::uint16_t* a,
                                                          const std::uint16_t* b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}

// Four output pixels at a time: outputs x and x + 1 share one register (a 128-bit lane each),
// x + 2 and x + 3 another. PAIRS is the number of tap pairs when small enough to unroll.
template <int PAIRS>
__attribute__((target("avx2"))) void horizontal_avx2(const std::uint16_t* row,
                                                     const Resizer::Axis& axis,
                                                     const std::vector<std::uint16_t>& spread,
                                                     int out_w, std::uint8_t* out) {
    const int pair_count = PAIRS != 0 ? PAIRS : (axis.taps + 1) / 2;
    const __m256i round = _mm256_set1_epi16(1 << (ROW_BITS - 1));
    const __m256i order = _mm256_setr_epi32(0, 4, 2, 6, 0, 0, 0, 0);
    int x = 0;
    for (; x + 4 <= out_w; x += 4) {
        const std::uint16_t* first0 = row + axis.start[x] * 4;
        const std::uint16_t* first1 = row + axis.start[x + 1] * 4;
        const std::uint16_t* first2 = row + axis.start[x + 2] * 4;
        const std::uint16_t* first3 = row + axis.start[x + 3] * 4;
        const std::uint16_t* weight01 = &spread[spread_index(x, 0, pair_count)];
        const std::uint16_t* weight23 = &spread[spread_index(x + 2, 0, pair_count)];
        __m256i sum01 = _mm256_setzero_si256(), sum23 = _mm256_setzero_si256();
        for (int k = 0; k < pair_count; ++k) {
            const __m256i w01 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight01 + k * 16));
            const __m256i w23 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight23 + k * 16));
            sum01 = _mm256_add_epi16(
                sum01, _mm256_mulhi_epu16(two_pixels(first0 + k * 8, first1 + k * 8), w01));
            sum23 = _mm256_add_epi16(
                sum23, _mm256_mulhi_epu16(two_pixels(first2 + k * 8, first3 + k * 8), w23));
        }
        sum01 = _mm256_add_epi16(sum01, _mm256_srli_si256(sum01, 8));
        sum23 = _mm256_add_epi16(sum23, _mm256_srli_si256(sum23, 8));
        sum01 = _mm256_srli_epi16(_mm256_add_epi16(sum01, round), ROW_BITS);
        sum23 = _mm256_srli_epi16(_mm256_add_epi16(sum23, round), ROW_BITS);
        // Bytes of x, x + 2 in lane 0 and x + 1, x + 3 in lane 1; the permute puts them in order.
        const __m256i bytes = _mm256_packus_epi16(sum01, sum23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order)));
    }
    for (; x < out_w; ++x) {
        const __m128i bytes = horizontal_pixel_sse2(
            row + axis.start[x] * 4, &spread[spread_index(x, 0, pair_count)], pair_count);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + x * 4, &pixel, 4);
    }
}

void horizontal_avx2_any(const std::uint16_t* row, const Resizer::Axis& axis,
                         const std::vector<std::uint16_t>& spread, int out_w, std::uint8_t* out) {
    switch ((axis.taps + 1) / 2) {
        case 1:
            return horizontal_avx2<1>(row, axis, spread, out_w, out);
        case 2:
            return horizontal_avx2<2>(row, axis, spread, out_w, out);
        case 3:
            return horizontal_avx2<3>(row, axis, spread, out_w, out);
        default:
            return horizontal_avx2<0>(row, axis, spread, out_w, out);
    }
}

}  // namespace

Kernel best_kernel() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Kernel::avx2 : Kernel::sse2;
}

void Resizer::build_axis(Axis& axis, int in, int out) {
    const double scale = static_cast<double>(in) / out;
    // Enlarging interpolates between the two nearest inputs; shrinking widens the triangle so
    // that every input falls under some output.
    const double radius = std::max(scale, 1.0);

    auto first_tap = [&](int i) {
        const double centre = (i + 0.5) * scale - 0.5;
        return std::max(0, static_cast<int>(std::floor(centre - radius)) + 1);
    };
    auto last_tap = [&](int i) {
        const double centre = (i + 0.5) * scale - 0.5;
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
        const double centre = (i + 0.5) * scale - 0.5;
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

void Resizer::resize(const std::uint8_t* src, int src_pitch, PixelRect crop, std::uint8_t* dst,
                     int dst_pitch, int dst_w, int dst_h, std::uint8_t* copy, int copy_pitch) {
    build_axis(horizontal_, crop.w, dst_w);
    build_axis(vertical_, crop.h, dst_h);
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

    const std::uint8_t* origin = src + static_cast<std::ptrdiff_t>(crop.y) * src_pitch + crop.x * 4;
    rows_.resize(vertical_.taps);
    const std::uint8_t** rows = rows_.data();
    // Vertical first, into one row of the crop's width, then across into the destination row.
    // For the near-uniform scales used here both orders cost the same number of taps, the
    // vertical ones are the cheaper, and this order needs only a single scratch row.
    for (int y = 0; y < dst_h; ++y) {
        for (int k = 0; k < vertical_.taps; ++k) {
            rows[k] = origin + static_cast<std::ptrdiff_t>(vertical_.start[y] + k) * src_pitch;
        }
        const std::uint16_t* weight = &vertical16_[static_cast<std::size_t>(y) * vertical_.taps];
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_pitch;
        switch (kernel_) {
            case Kernel::plain:
                vertical_plain(rows, weight, vertical_.taps, row_bytes, row_.data(), 0);
                horizontal_plain(row_.data(), horizontal_, horizontal16_, dst_w, out);
                break;
            case Kernel::sse2:
                vertical_sse2(rows, weight, vertical_.taps, row_bytes, row_.data());
                horizontal_sse2(row_.data(), horizontal_, spread_, dst_w, out);
                break;
            case Kernel::avx2:
                vertical_avx2_any(rows, weight, vertical_.taps, row_bytes, row_.data());
                horizontal_avx2_any(row_.data(), horizontal_, spread_, dst_w, out);
                break;
        }
        if (copy != nullptr) {
            // The row is still in the cache: a second copy costs far less than one later.
            std::memcpy(copy + static_cast<std::ptrdiff_t>(y) * copy_pitch, out,
                        static_cast<std::size_t>(dst_w) * 4);
        }
    }
}

}  // namespace orvalen
