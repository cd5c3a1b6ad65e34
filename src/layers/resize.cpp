#include "layers/resize.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvalen {
namespace {

// The vertical pass multiplies each byte, shifted up by 8, with a 16-bit weight and keeps the
// high half of the product: one multiply per tap and a sum that cannot leave 16 bits
// (at most 255 << 8). Halved, its row fits a signed 16-bit value (255 << 7 = 32640), so the
// horizontal pass can multiply it with 16-bit weights.
constexpr int ROW_BITS = 7;
constexpr int VERTICAL_WEIGHT_SHIFT = 16 - Resizer::WEIGHT_BITS;
constexpr int HORIZONTAL_SHIFT = Resizer::WEIGHT_BITS + ROW_BITS;

// A weight for the vertical pass: 16 bits, with the whole one held just below 1 << 16.
std::uint16_t vertical_weight(std::int16_t weight) {
    return static_cast<std::uint16_t>(std::min(0xffff, weight << VERTICAL_WEIGHT_SHIFT));
}
// The row is padded so the paired kernels may read one pixel past an odd number of taps.
constexpr int ROW_PAD_PIXELS = 1;

// Two weights packed for _mm_madd_epi16: the first in the low half.
std::int32_t weight_pair(const std::int16_t* weight, int k, int taps) {
    const std::uint16_t first = static_cast<std::uint16_t>(weight[k]);
    const std::uint16_t second = k + 1 < taps ? static_cast<std::uint16_t>(weight[k + 1]) : 0;
    return static_cast<std::int32_t>(first | (static_cast<std::uint32_t>(second) << 16));
}

// ---- plain C++ ----

void vertical_plain(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                    int bytes, std::int16_t* out, int from) {
    for (int i = from; i < bytes; ++i) {
        std::uint32_t sum = 0;
        for (int k = 0; k < taps; ++k) {
            sum += (static_cast<std::uint32_t>(rows[k][i]) << 8) * weight[k] >> 16;
        }
        out[i] = static_cast<std::int16_t>((sum + 1) >> 1);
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

// Even and odd bytes are weighed apart, each moved to the high byte of its 16-bit word by a
// shift or a mask, so the loop needs no shuffles; one interleave at the end restores the order.
void vertical_sse2(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                   int bytes, std::int16_t* out) {
    const __m128i odd_mask = _mm_set1_epi16(static_cast<short>(0xff00));
    const __m128i one = _mm_set1_epi16(1);
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
        for (int k = 0; k < taps; ++k) {
            const __m128i w = _mm_set1_epi16(static_cast<short>(weight[k]));
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            even = _mm_add_epi16(even, _mm_mulhi_epu16(_mm_slli_epi16(bytes16, 8), w));
            odd = _mm_add_epi16(odd, _mm_mulhi_epu16(_mm_and_si128(bytes16, odd_mask), w));
        }
        even = _mm_srli_epi16(_mm_add_epi16(even, one), 1);
        odd = _mm_srli_epi16(_mm_add_epi16(odd, one), 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(even, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi16(even, odd));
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

// TAPS is the number of taps when it is small enough to unroll, 0 otherwise.
template <int TAPS>
__attribute__((target("avx2"))) void vertical_avx2(const std::uint8_t* const* rows,
                                                   const std::uint16_t* weight, int taps, int bytes,
                                                   std::int16_t* out) {
    const int count = TAPS != 0 ? TAPS : taps;
    const __m256i odd_mask = _mm256_set1_epi16(static_cast<short>(0xff00));
    const __m256i one = _mm256_set1_epi16(1);
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
        for (int k = 0; k < count; ++k) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weight[k]));
            const __m256i bytes32 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            even = _mm256_add_epi16(even, _mm256_mulhi_epu16(_mm256_slli_epi16(bytes32, 8), w));
            odd = _mm256_add_epi16(odd, _mm256_mulhi_epu16(_mm256_and_si256(bytes32, odd_mask), w));
        }
        even = _mm256_srli_epi16(_mm256_add_epi16(even, one), 1);
        odd = _mm256_srli_epi16(_mm256_add_epi16(odd, one), 1);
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
                       int bytes, std::int16_t* out) {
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

// Four output pixels at a time, two in each 128-bit lane. `lanes` holds each output's weight
// pairs already spread over its four channels. PAIRS is the number of tap pairs when it is
// small enough to unroll, 0 otherwise.
template <int PAIRS>
__attribute__((target("avx2"))) void horizontal_avx2(const std::int16_t* row,
                                                     const Resizer::Axis& axis,
                                                     const std::vector<std::int32_t>& pairs,
                                                     const std::vector<std::int32_t>& lanes,
                                                     int out_w, std::uint8_t* out) {
    const int pair_count = PAIRS != 0 ? PAIRS : (axis.taps + 1) / 2;
    const __m256i round = _mm256_set1_epi32(1 << (HORIZONTAL_SHIFT - 1));
    // Two neighbouring pixels' channels, interleaved: a0 b0 a1 b1 a2 b2 a3 b3.
    const __m256i interleave =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                         11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
    int x = 0;
    for (; x + 4 <= out_w; x += 4) {
        const std::int16_t* first0 = row + axis.start[x] * 4;
        const std::int16_t* first1 = row + axis.start[x + 1] * 4;
        const std::int16_t* first2 = row + axis.start[x + 2] * 4;
        const std::int16_t* first3 = row + axis.start[x + 3] * 4;
        const std::int32_t* weight = &lanes[static_cast<std::size_t>(x) * pair_count * 4];
        __m256i sum01 = round, sum23 = round;
        for (int k = 0; k < pair_count; ++k) {
            const __m256i two01 = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(first0 + k * 8))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(first1 + k * 8)), 1);
            const __m256i two23 = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(first2 + k * 8))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(first3 + k * 8)), 1);
            const __m256i weight01 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k * 16));
            const __m256i weight23 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k * 16 + 8));
            sum01 = _mm256_add_epi32(
                sum01, _mm256_madd_epi16(_mm256_shuffle_epi8(two01, interleave), weight01));
            sum23 = _mm256_add_epi32(
                sum23, _mm256_madd_epi16(_mm256_shuffle_epi8(two23, interleave), weight23));
        }
        // Lane 0 holds outputs 0 and 2, lane 1 outputs 1 and 3; the permute puts them in order.
        const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(sum01, HORIZONTAL_SHIFT),
                                                 _mm256_srai_epi32(sum23, HORIZONTAL_SHIFT));
        const __m256i bytes = _mm256_packus_epi16(words, words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order)));
    }
    for (; x < out_w; ++x) {
        const __m128i value =
            horizontal_pixel_sse2(row + axis.start[x] * 4, &pairs[x * pair_count], pair_count);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(value, value), value);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + x * 4, &pixel, 4);
    }
}

void horizontal_avx2_any(const std::int16_t* row, const Resizer::Axis& axis,
                         const std::vector<std::int32_t>& pairs,
                         const std::vector<std::int32_t>& lanes, int out_w, std::uint8_t* out) {
    switch ((axis.taps + 1) / 2) {
        case 1:
            return horizontal_avx2<1>(row, axis, pairs, lanes, out_w, out);
        case 2:
            return horizontal_avx2<2>(row, axis, pairs, lanes, out_w, out);
        case 3:
            return horizontal_avx2<3>(row, axis, pairs, lanes, out_w, out);
        default:
            return horizontal_avx2<0>(row, axis, pairs, lanes, out_w, out);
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

    const int pair_count = (horizontal_.taps + 1) / 2;
    pairs_.resize(static_cast<std::size_t>(dst_w) * pair_count);
    for (int x = 0; x < dst_w; ++x) {
        for (int k = 0; k < pair_count; ++k) {
            pairs_[x * pair_count + k] =
                weight_pair(&horizontal_.weight[x * horizontal_.taps], 2 * k, horizontal_.taps);
        }
    }
    if (kernel_ == Kernel::avx2) {
        // For each group of four outputs and each pair: the four outputs' weights, four times.
        lanes_.resize(static_cast<std::size_t>(dst_w) * pair_count * 4);
        for (int x = 0; x + 4 <= dst_w; x += 4) {
            for (int k = 0; k < pair_count; ++k) {
                for (int j = 0; j < 4; ++j) {
                    for (int c = 0; c < 4; ++c) {
                        lanes_[((static_cast<std::size_t>(x) * pair_count + k * 4) + j) * 4 + c] =
                            pairs_[(x + j) * pair_count + k];
                    }
                }
            }
        }
    }

    const std::uint8_t* origin = src + static_cast<std::ptrdiff_t>(crop.y) * src_pitch + crop.x * 4;
    vertical16_.resize(vertical_.weight.size());
    std::transform(vertical_.weight.begin(), vertical_.weight.end(), vertical16_.begin(),
                   vertical_weight);
    rows_.resize(vertical_.taps);
    const std::uint8_t** rows = rows_.data();
    // Vertical first, into one row of the crop's width, then across into the destination row.
    // For the near-uniform scales used here both orders cost the same, and this one needs only a
    // single scratch row.
    for (int y = 0; y < dst_h; ++y) {
        for (int k = 0; k < vertical_.taps; ++k) {
            rows[k] = origin + static_cast<std::ptrdiff_t>(vertical_.start[y] + k) * src_pitch;
        }
        const std::uint16_t* weight = &vertical16_[y * vertical_.taps];
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_pitch;
        switch (kernel_) {
            case Kernel::plain:
                vertical_plain(rows, weight, vertical_.taps, row_bytes, row_.data(), 0);
                horizontal_plain(row_.data(), horizontal_, dst_w, out);
                break;
            case Kernel::sse2:
                vertical_sse2(rows, weight, vertical_.taps, row_bytes, row_.data());
                horizontal_sse2(row_.data(), horizontal_, pairs_, dst_w, out);
                break;
            case Kernel::avx2:
                vertical_avx2_any(rows, weight, vertical_.taps, row_bytes, row_.data());
                horizontal_avx2_any(row_.data(), horizontal_, pairs_, lanes_, dst_w, out);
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
