#include <cstring>

#include "layers/resize_kernels.hpp"

namespace orvalen::resize_detail {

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

namespace {

// Across, outputs from `from` on: each channel's taps read through `sample`, weighed and summed,
// and the sum written through `finish`. Both orders of the passes use it.
template <typename In, typename Out, typename Sample, typename Finish>
void across_plain(const In* row, const Axis& axis, const std::vector<std::uint16_t>& weights,
                  int out_w, Out* out, int from, const Sample& sample, const Finish& finish) {
    for (int x = from; x < out_w; ++x) {
        const In* first = row + axis.start[x] * 4;
        const std::uint16_t* weight = &weights[static_cast<std::size_t>(x) * axis.taps];
        for (int channel = 0; channel < 4; ++channel) {
            std::uint32_t sum = 0;
            for (int k = 0; k < axis.taps; ++k) {
                sum += weighed(sample(first[k * 4 + channel]), weight[k]);
            }
            out[x * 4 + channel] = finish(sum);
        }
    }
}

}  // namespace

void horizontal_plain(const std::uint16_t* row, const Axis& axis,
                      const std::vector<std::uint16_t>& weights, int out_w, std::uint8_t* out,
                      int from) {
    across_plain(
        row, axis, weights, out_w, out, from, [](std::uint32_t value) { return value; }, to_byte);
}

void horizontal_first_plain(const std::uint8_t* row, const Axis& axis,
                            const std::vector<std::uint16_t>& weights, int out_w,
                            std::uint16_t* out, int from) {
    across_plain(
        row, axis, weights, out_w, out, from, [](std::uint32_t byte) { return byte << ROW_BITS; },
        [](std::uint32_t sum) { return static_cast<std::uint16_t>(sum); });
}

void vertical_second_plain(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                           int samples, std::uint8_t* out, int from) {
    for (int i = from; i < samples; ++i) {
        out[i] = to_byte(weighed(rows[0][i], weight[0]) + weighed(rows[1][i], weight[1]));
    }
}

#if ORVALEN_RESIZE_X86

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

void horizontal_sse2(const std::uint16_t* row, const Axis& axis,
                     const std::vector<std::uint16_t>& spread, int out_w, std::uint8_t* out,
                     int from) {
    const int pair_count = (axis.taps + 1) / 2;
    for (int x = from; x < out_w; ++x) {
        // Odd outputs step through the table with their own stride (see spread_index).
        const __m128i bytes = horizontal_pixel_sse2(
            row + axis.start[x] * 4, &spread[spread_index(x, 0, pair_count)], pair_count);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + x * 4, &pixel, 4);
    }
}

void horizontal_first_sse2(const std::uint8_t* row, const Axis& axis,
                           const std::vector<std::uint16_t>& spread, int out_w,
                           std::uint16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    for (int x = 0; x < out_w; ++x) {
        // The output's two pixels, each byte moved to the high byte of its 16-bit lane.
        const __m128i two = _mm_unpacklo_epi8(
            zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + axis.start[x] * 4)));
        const __m128i weight =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&spread[spread_index(x, 0, 1)]));
        const __m128i taps = _mm_mulhi_epu16(two, weight);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4),
                         _mm_add_epi16(taps, _mm_srli_si128(taps, 8)));
    }
}

void vertical_second_sse2(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                          int samples, std::uint8_t* out) {
    const __m128i first = _mm_set1_epi16(static_cast<short>(weight[0]));
    const __m128i second = _mm_set1_epi16(static_cast<short>(weight[1]));
    const __m128i round = _mm_set1_epi16(1 << (ROW_BITS - 1));
    const auto eight = [&](int i) {
        const auto load = [](const std::uint16_t* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        const __m128i sum = _mm_add_epi16(_mm_mulhi_epu16(load(rows[0] + i), first),
                                          _mm_mulhi_epu16(load(rows[1] + i), second));
        return _mm_srli_epi16(_mm_add_epi16(sum, round), ROW_BITS);
    };
    int i = 0;
    for (; i + 16 <= samples; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(eight(i), eight(i + 8)));
    }
    vertical_second_plain(rows, weight, samples, out, i);
}

#endif

}  // namespace orvalen::resize_detail
