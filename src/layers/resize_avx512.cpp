#include "layers/resize_kernels.hpp"

#if ORVALEN_RESIZE_X86

// The vertical pass, built for AVX-512BW (see the header).
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#include "layers/resize_vertical.hpp"
#pragma GCC pop_options

namespace orvalen::resize_detail {
namespace {

// AVX-512 paths, compiled for AVX-512BW alone and chosen at run time.

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

// 64 bytes at a time.
struct Avx512Lanes {
    using Register = __m512i;
    static constexpr int BYTES = 64;
    static Register zero() { return _mm512_setzero_si512(); }
    static Register broadcast(std::uint16_t weight) {
        return _mm512_set1_epi16(static_cast<short>(weight));
    }
    static Register load(const std::uint8_t* bytes) { return _mm512_loadu_si512(bytes); }
    static Register even(Register bytes) { return _mm512_slli_epi16(bytes, 8); }
    static Register odd(Register bytes) {
        return _mm512_and_si512(bytes, _mm512_set1_epi16(static_cast<short>(0xff00)));
    }
    static Register multiply_high(Register a, Register b) { return _mm512_mulhi_epu16(a, b); }
    static Register add(Register a, Register b) { return _mm512_add_epi16(a, b); }
    // The interleaves work within 128-bit lanes, leaving bytes 0-7, 16-23, 32-39, 48-55 in `low`
    // and the others in `high`; one permute of 64-bit pairs across both puts each half in order.
    static void store(std::uint16_t* out, Register even, Register odd) {
        const __m512i low = _mm512_unpacklo_epi16(even, odd);
        const __m512i high = _mm512_unpackhi_epi16(even, odd);
        _mm512_storeu_si512(
            out, _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high));
        _mm512_storeu_si512(
            out + 32,
            _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high));
    }
};

#pragma GCC pop_options

// The first pixels of the eight outputs whose starts begin at `start`, counted from pixel `base`:
// the index of each output's first tap in a window that begins there, one to a quadword.
__attribute__((target("avx512f,avx512bw"))) inline __m512i first_taps(const int* start, int base) {
    const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start));
    return _mm512_maskz_cvtepu32_epi64(0xff, _mm256_sub_epi32(starts, _mm256_set1_epi32(base)));
}

// Eight outputs of TAPS taps in one row, rounded to bytes, from the sixteen pixels in `low` and
// `high`. A permute a tap picks each output's pixel for that tap out of the sixteen, so the taps'
// sums need no shuffles.
template <int TAPS>
__attribute__((target("avx512f,avx512bw"))) inline __m256i eight_outputs(__m512i low, __m512i high,
                                                                         __m512i index,
                                                                         const __m512i* weights) {
    __m512i sum = _mm512_setzero_si512();
    for (int k = 0; k < TAPS; ++k) {
        const __m512i tap = _mm512_add_epi64(index, _mm512_set1_epi64(k));
        sum = _mm512_add_epi16(
            sum, _mm512_mulhi_epu16(_mm512_permutex2var_epi64(low, tap, high), weights[k]));
    }
    const __m512i rounded =
        _mm512_srli_epi16(_mm512_add_epi16(sum, _mm512_set1_epi16(1 << (ROW_BITS - 1))), ROW_BITS);
    // Every value already fits a byte. (The masked forms keep GCC from warning about the
    // undefined vector the plain ones start from.)
    return _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, rounded);
}

// GROUP times eight outputs a step, all of whose taps lie within the sixteen pixels from the
// first one's first tap on, so the step loads those once for every eight.
template <int TAPS, int GROUP, bool STREAM>
__attribute__((target("avx512f,avx512bw"))) int horizontal_avx512(
    const TwoRows& rows, const Axis& axis, const std::vector<std::uint16_t>& by_tap, int out_w,
    int from) {
    // In locals, so the stores are not taken to move them.
    const std::uint16_t* const in[2] = {rows.in[0], rows.in[1]};
    std::uint8_t* const out[2] = {rows.out[0], rows.out[1]};
    const int* const start = axis.start.data();
    const std::uint16_t* weight = by_tap.data() + static_cast<std::ptrdiff_t>(from / 8) * TAPS * 32;
    int x = from;
    for (; x + 8 * GROUP <= out_w; x += 8 * GROUP, weight += GROUP * TAPS * 32) {
        // Each output's first pixel counted from the first output's.
        const int base = start[x];
        __m512i index[GROUP];
        __m512i weights[GROUP][TAPS];
        for (int g = 0; g < GROUP; ++g) {
            index[g] = first_taps(start + x + 8 * g, base);
            for (int k = 0; k < TAPS; ++k) {
                weights[g][k] = _mm512_loadu_si512(weight + (g * TAPS + k) * 32);
            }
        }
        for (int r = 0; r < 2; ++r) {
            const std::uint16_t* first = in[r] + static_cast<std::ptrdiff_t>(base) * 4;
            const __m512i low = _mm512_loadu_si512(first);
            const __m512i high = _mm512_loadu_si512(first + 32);
            for (int g = 0; g < GROUP; ++g) {
                store_32(out[r] + (x + 8 * g) * 4,
                         eight_outputs<TAPS>(low, high, index[g], weights[g]), STREAM);
            }
        }
    }
    return x;
}

// 32 samples of two rows weighed, summed and rounded, each byte in the low half of its lane.
__attribute__((target("avx512f,avx512bw"))) inline __m512i two_rows_weighed(
    const std::uint16_t* top, const std::uint16_t* bottom, __m512i top_weight,
    __m512i bottom_weight) {
    const __m512i sum =
        _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_loadu_si512(top), top_weight),
                         _mm512_mulhi_epu16(_mm512_loadu_si512(bottom), bottom_weight));
    return _mm512_srli_epi16(_mm512_add_epi16(sum, _mm512_set1_epi16(1 << (ROW_BITS - 1))),
                             ROW_BITS);
}

}  // namespace

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

void horizontal_first_avx512(const std::uint8_t* row, int in_w, const Axis& axis,
                             const std::vector<std::uint16_t>& by_tap,
                             const std::vector<std::uint16_t>& weights, int out_w,
                             std::uint16_t* out) {
    const int* const start = axis.start.data();
    const std::uint16_t* weight = by_tap.data();
    // The interleaves with zero work within 128-bit lanes: with the quadwords moved first, `low`
    // holds pixels 0-7 of the window and `high` 8-15, each byte in the high half of its sample.
    const __m512i spread = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
    // Eight outputs a step, from the sixteen pixels at the first one's first tap, or the row's
    // last sixteen where those would run past its end.
    int x = 0;
    for (; x + 8 <= out_w && in_w >= AVX512_WINDOW; x += 8, weight += 64) {
        const int base = std::min(start[x], in_w - AVX512_WINDOW);
        const __m512i window = _mm512_maskz_permutexvar_epi64(
            0xff, spread, _mm512_loadu_si512(row + static_cast<std::ptrdiff_t>(base) * 4));
        const __m512i low = _mm512_unpacklo_epi8(_mm512_setzero_si512(), window);
        const __m512i high = _mm512_unpackhi_epi8(_mm512_setzero_si512(), window);
        const __m512i first = first_taps(start + x, base);
        const __m512i second = _mm512_add_epi64(first, _mm512_set1_epi64(1));
        const __m512i sum =
            _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_permutex2var_epi64(low, first, high),
                                                _mm512_loadu_si512(weight)),
                             _mm512_mulhi_epu16(_mm512_permutex2var_epi64(low, second, high),
                                                _mm512_loadu_si512(weight + 32)));
        _mm512_storeu_si512(out + static_cast<std::ptrdiff_t>(x) * 4, sum);
    }
    horizontal_first_plain(row, axis, weights, out_w, out, x);
}

void vertical_second_avx512(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                            int samples, std::uint8_t* out) {
    const __m512i first = _mm512_set1_epi16(static_cast<short>(weight[0]));
    const __m512i second = _mm512_set1_epi16(static_cast<short>(weight[1]));
    // The pack works within 128-bit lanes; the permute puts its quadwords in order. (The masked
    // permutes keep GCC from warning about the undefined vector the plain ones start from.)
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    const std::uint16_t* const top = rows[0];
    const std::uint16_t* const bottom = rows[1];
    const bool stream = (reinterpret_cast<std::uintptr_t>(out) & 63) == 0;
    int i = 0;
    for (; i + 64 <= samples; i += 64) {
        const __m512i bytes = _mm512_maskz_permutexvar_epi64(
            0xff, order,
            _mm512_packus_epi16(two_rows_weighed(top + i, bottom + i, first, second),
                                two_rows_weighed(top + i + 32, bottom + i + 32, first, second)));
        if (stream) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i), bytes);
        } else {
            _mm512_storeu_si512(out + i, bytes);
        }
    }
    vertical_second_plain(rows, weight, samples, out, i);
}

void vertical_avx512_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                         int bytes, std::uint16_t* out, const Ahead& ahead) {
    vertical_any<Avx512Lanes>(rows, weight, taps, bytes, out, ahead);
}

bool vertical_pair_avx512_any(const VerticalPair& pair, int taps, int bytes) {
    return vertical_pair_any<Avx512Lanes>(pair, taps, bytes);
}

#pragma GCC pop_options

int avx512_group(const Axis& axis, int out_w) {
    if (axis.taps > AVX512_MOST_TAPS) {
        return 0;
    }
    const auto fits = [&](int outputs) {
        for (int x = 0; x + outputs <= out_w; x += outputs) {
            if (axis.start[x + outputs - 1] - axis.start[x] + avx512_taps(axis) > AVX512_WINDOW) {
                return false;
            }
        }
        return true;
    };
    return !fits(8) ? 0 : fits(16) ? 2 : 1;
}

void horizontal_avx512_any(const TwoRows& rows, const Axis& axis,
                           const std::vector<std::uint16_t>& by_tap,
                           const std::vector<std::uint16_t>& weights, int group, int out_w) {
    int x = 0;
    with_unrolled<2, AVX512_MOST_TAPS>(avx512_taps(axis), [&](auto unrolled) {
        constexpr int TAPS = decltype(unrolled)::value;
        if constexpr (TAPS != 0) {
            const bool stream = streams(rows);
            const auto run = [&](auto grouped, int from) {
                constexpr int GROUP = decltype(grouped)::value;
                return stream
                           ? horizontal_avx512<TAPS, GROUP, true>(rows, axis, by_tap, out_w, from)
                           : horizontal_avx512<TAPS, GROUP, false>(rows, axis, by_tap, out_w, from);
            };
            // Sixteen at a time where they fit, then the eight that may be left.
            if (group == 2) {
                x = run(std::integral_constant<int, 2>{}, 0);
            }
            x = run(std::integral_constant<int, 1>{}, x);
        }
    });
    for (int r = 0; r < 2; ++r) {
        horizontal_plain(rows.in[r], axis, weights, out_w, rows.out[r], x);
    }
}

}  // namespace orvalen::resize_detail

#endif
