#include "layers/resize.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvalen {
namespace {

// The vertical pass keeps 7 bits below the byte, so its row fits a signed 16-bit value
// (255 << 7 = 32640) and the horizontal pass can multiply it with 16-bit weights.
constexpr int ROW_BITS = 7;
constexpr int VERTICAL_SHIFT = Resizer::WEIGHT_BITS - ROW_BITS;
constexpr int HORIZONTAL_SHIFT = Resizer::WEIGHT_BITS + ROW_BITS;
// The row is padded so the paired kernels may read one pixel past an odd number of taps.
constexpr int ROW_PAD_PIXELS = 1;

// Two weights packed for _mm_madd_epi16: the first in the low half.
std::int32_t weight_pair(const std::int16_t* weight, int k, int taps) {
    const std::uint16_t first = static_cast<std::uint16_t>(weight[k]);
    const std::uint16_t second = k + 1 < taps ? static_cast<std::uint16_t>(weight[k + 1]) : 0;
    return static_cast<std::int32_t>(first | (static_cast<std::uint32_t>(second) << 16));
}

// ---- plain C++ ----

void vertical_plain(const std::uint8_t* const* rows, const std::int16_t* weight, int taps,
                    int bytes, std::int16_t* out, int from) {
    for (int i = from; i < bytes; ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < taps; ++k) {
            sum += weight[k] * rows[k][i];
        }
        out[i] = static_cast<std::int16_t>((sum + (1 << (VERTICAL_SHIFT - 1))) >> VERTICAL_SHIFT);
    }
}

std::uint8_t horizontal_value(const std::int16_t* row, const std::int16_t* weight, int taps,
                              int channel) {
    std::int32_t sum = 0;
    for (int k = 0; k < taps; ++k) {
        sum += weight[k] * row[k * 4 + channel];
    }
    return static_cast<std::uint8_t>((sum + (1 << (HORIZONTAL_SHIFT - 1))) >> HORIZONTAL_SHIFT);
}

void horizontal_plain(const std::int16_t* row, const Resizer::Axis& axis, int out_w,
                      std::uint8_t* out) {
    for (int x = 0; x < out_w; ++x) {
        const std::int16_t* first = row + axis.start[x] * 4;
        const std::int16_t* weight = &axis.weight[x * axis.taps];
        for (int channel = 0; channel < 4; ++channel) {
            out[x * 4 + channel] = horizontal_value(first, weight, axis.taps, channel);
        }
    }
}

// ---- SSE2, on any x86-64 ----

void vertical_sse2(const std::uint8_t* const* rows, const std::int16_t* weight, int taps, int bytes,
                   std::int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (VERTICAL_SHIFT - 1));
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i sum0 = round, sum1 = round, sum2 = round, sum3 = round;
        for (int k = 0; k < taps; k += 2) {
            const __m128i pair = _mm_set1_epi32(weight_pair(weight, k, taps));
            const std::uint8_t* second = k + 1 < taps ? rows[k + 1] : rows[k];
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
            const __m128i a_low = _mm_unpacklo_epi8(a, zero), a_high = _mm_unpackhi_epi8(a, zero);
            const __m128i b_low = _mm_unpacklo_epi8(b, zero), b_high = _mm_unpackhi_epi8(b, zero);
            sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi16(a_low, b_low), pair));
            sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi16(a_low, b_low), pair));
            sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi16(a_high, b_high), pair));
            sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi16(a_high, b_high), pair));
        }
        const __m128i low = _mm_packs_epi32(_mm_srai_epi32(sum0, VERTICAL_SHIFT),
                                            _mm_srai_epi32(sum1, VERTICAL_SHIFT));
        const __m128i high = _mm_packs_epi32(_mm_srai_epi32(sum2, VERTICAL_SHIFT),
                                             _mm_srai_epi32(sum3, VERTICAL_SHIFT));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), high);
    }
    vertical_plain(rows, weight, taps, bytes, out, i);
}

// One output pixel from pairs of neighbouring row pixels: both pixels' channels are interleaved
// so that one multiply-add weighs the pair.
inline __m128i horizontal_pixel_sse2(const std::int16_t* first, const std::int32_t* pairs,
                                     int pair_count) {
    __m128i sum = _mm_set1_epi32(1 << (HORIZONTAL_SHIFT - 1));
    for (int k = 0; k < pair_count; ++k) {
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k * 8));
        const __m128i mixed = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(mixed, _mm_set1_epi32(pairs[k])));
    }
    return _mm_srai_epi32(sum, HORIZONTAL_SHIFT);
}

void horizontal_sse2(const std::int16_t* row, const Resizer::Axis& axis,
                     const std::vector<std::int32_t>& pairs, int out_w, std::uint8_t* out) {
    const int pair_count = (axis.taps + 1) / 2;
    for (int x = 0; x < out_w; ++x) {
        const __m128i value =
            horizontal_pixel_sse2(row + axis.start[x] * 4, &pairs[x * pair_count], pair_count);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(value, value), value);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + x * 4, &pixel, 4);
    }
}

// ---- AVX2, chosen at run time ----

__attribute__((target("avx2"))) void vertical_avx2(const std::uint8_t* const* rows,
                                                   const std::int16_t* weight, int taps, int bytes,
                                                   std::int16_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << (VERTICAL_SHIFT - 1));
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i sum0 = round, sum1 = round, sum2 = round, sum3 = round;
        for (int k = 0; k < taps; k += 2) {
            const __m256i pair = _mm256_set1_epi32(weight_pair(weight, k, taps));
            const std::uint8_t* second = k + 1 < taps ? rows[k + 1] : rows[k];
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i));
            const __m256i a_low = _mm256_unpacklo_epi8(a, zero);
            const __m256i a_high = _mm256_unpackhi_epi8(a, zero);
            const __m256i b_low = _mm256_unpacklo_epi8(b, zero);
            const __m256i b_high = _mm256_unpackhi_epi8(b, zero);
            sum0 = _mm256_add_epi32(sum0,
                                    _mm256_madd_epi16(_mm256_unpacklo_epi16(a_low, b_low), pair));
            sum1 = _mm256_add_epi32(sum1,
                                    _mm256_madd_epi16(_mm256_unpackhi_epi16(a_low, b_low), pair));
            sum2 = _mm256_add_epi32(sum2,
                                    _mm256_madd_epi16(_mm256_unpacklo_epi16(a_high, b_high), pair));
            sum3 = _mm256_add_epi32(sum3,
                                    _mm256_madd_epi16(_mm256_unpackhi_epi16(a_high, b_high), pair));
        }
        // The unpacks work within 128-bit lanes; the permutes put the halves back in order.
        const __m256i low = _mm256_packs_epi32(_mm256_srai_epi32(sum0, VERTICAL_SHIFT),
                                               _mm256_srai_epi32(sum1, VERTICAL_SHIFT));
        const __m256i high = _mm256_packs_epi32(_mm256_srai_epi32(sum2, VERTICAL_SHIFT),
                                                _mm256_srai_epi32(sum3, VERTICAL_SHIFT));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    vertical_plain(rows, weight, taps, bytes, out, i);
}

// Two output pixels at once, one in each 128-bit lane.
__attribute__((target("avx2"))) void horizontal_avx2(const std::int16_t* row,
                                                     const Resizer::Axis& axis,
                                                     const std::vector<std::int32_t>& pairs,
                                                     int out_w, std::uint8_t* out) {
    const int pair_count = (axis.taps + 1) / 2;
    const __m256i round = _mm256_set1_epi32(1 << (HORIZONTAL_SHIFT - 1));
    int x = 0;
    for (; x + 2 <= out_w; x += 2) {
        const std::int16_t* first0 = row + axis.start[x] * 4;
        const std::int16_t* first1 = row + axis.start[x + 1] * 4;
        const std::int32_t* pairs0 = &pairs[x * pair_count];
        const std::int32_t* pairs1 = pairs0 + pair_count;
        __m256i sum = round;
        for (int k = 0; k < pair_count; ++k) {
            const __m256i two = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(first0 + k * 8))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(first1 + k * 8)), 1);
            const __m256i mixed = _mm256_unpacklo_epi16(two, _mm256_srli_si256(two, 8));
            const __m256i weight = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_set1_epi32(pairs0[k])), _mm_set1_epi32(pairs1[k]), 1);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(mixed, weight));
        }
        const __m256i value = _mm256_srai_epi32(sum, HORIZONTAL_SHIFT);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(value, value), value);
        const std::int32_t pixel0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
        const std::int32_t pixel1 = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
        std::memcpy(out + x * 4, &pixel0, 4);
        std::memcpy(out + x * 4 + 4, &pixel1, 4);
    }
    for (; x < out_w; ++x) {
        const __m128i value =
            horizontal_pixel_sse2(row + axis.start[x] * 4, &pairs[x * pair_count], pair_count);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(value, value), value);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + x * 4, &pixel, 4);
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
                     int dst_pitch, int dst_w, int dst_h) {
    build_axis(horizontal_, crop.w, dst_w);
    build_axis(vertical_, crop.h, dst_h);
    const int row_bytes = crop.w * 4;
    row_.assign(static_cast<std::size_t>(crop.w + ROW_PAD_PIXELS) * 4, 0);

    const int pair_count = (horizontal_.taps + 1) / 2;
    std::vector<std::int32_t> pairs(static_cast<std::size_t>(dst_w) * pair_count);
    for (int x = 0; x < dst_w; ++x) {
        for (int k = 0; k < pair_count; ++k) {
            pairs[x * pair_count + k] =
                weight_pair(&horizontal_.weight[x * horizontal_.taps], 2 * k, horizontal_.taps);
        }
    }

    const std::uint8_t* origin = src + static_cast<std::ptrdiff_t>(crop.y) * src_pitch + crop.x * 4;
    std::vector<const std::uint8_t*> rows(vertical_.taps);
    // Vertical first, into one row of the crop's width, then across into the destination row.
    // For the near-uniform scales used here both orders cost the same, and this one needs only a
    // single scratch row.
    for (int y = 0; y < dst_h; ++y) {
        for (int k = 0; k < vertical_.taps; ++k) {
            rows[k] = origin + static_cast<std::ptrdiff_t>(vertical_.start[y] + k) * src_pitch;
        }
        const std::int16_t* weight = &vertical_.weight[y * vertical_.taps];
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_pitch;
        switch (kernel_) {
            case Kernel::plain:
                vertical_plain(rows.data(), weight, vertical_.taps, row_bytes, row_.data(), 0);
                horizontal_plain(row_.data(), horizontal_, dst_w, out);
                break;
            case Kernel::sse2:
                vertical_sse2(rows.data(), weight, vertical_.taps, row_bytes, row_.data());
                horizontal_sse2(row_.data(), horizontal_, pairs, dst_w, out);
                break;
            case Kernel::avx2:
                vertical_avx2(rows.data(), weight, vertical_.taps, row_bytes, row_.data());
                horizontal_avx2(row_.data(), horizontal_, pairs, dst_w, out);
                break;
        }
    }
}

}  // namespace orvalen
