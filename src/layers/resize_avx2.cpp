#include "layers/resize_kernels.hpp"

#if ORVALEN_RESIZE_X86

namespace orvalen::resize_detail {
namespace {

// AVX2 paths, compiled for AVX2 alone and chosen at run time.

// 32 bytes of the vertically filtered row from `count` source rows. Even and odd bytes are
// weighed apart, each moved to the high byte of its 16-bit word by a shift or a mask, so the
// loop needs no shuffles; one interleave at the end restores the order.
__attribute__((target("avx2"))) inline void vertical_chunk(const std::uint8_t* const* rows,
                                                           const __m256i* weights, int count, int i,
                                                           std::uint16_t* out) {
    const __m256i odd_mask = _mm256_set1_epi16(static_cast<short>(0xff00));
    __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
    for (int k = 0; k < count; ++k) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
        even = _mm256_add_epi16(even, _mm256_mulhi_epu16(_mm256_slli_epi16(bytes, 8), weights[k]));
        odd = _mm256_add_epi16(odd,
                               _mm256_mulhi_epu16(_mm256_and_si256(bytes, odd_mask), weights[k]));
    }
    // The interleaves work within 128-bit lanes; the permutes put the halves back in order.
    const __m256i low = _mm256_unpacklo_epi16(even, odd);
    const __m256i high = _mm256_unpackhi_epi16(even, odd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_permute2x128_si256(low, high, 0x31));
}

// TAPS is the number of taps when it is small enough to unroll, 0 otherwise.
template <int TAPS>
__attribute__((target("avx2"))) void vertical_avx2(const std::uint8_t* const* rows,
                                                   const std::uint16_t* weight, int taps, int bytes,
                                                   std::uint16_t* out, const Ahead& ahead) {
    constexpr int MOST = TAPS != 0 ? TAPS : 64;
    if (TAPS == 0 && taps > MOST) {
        vertical_plain(rows, weight, taps, bytes, out, 0);
        return;
    }
    const int count = TAPS != 0 ? TAPS : taps;
    // Kept in registers, or at least apart from the row being written, for the whole row.
    __m256i weights[MOST];
    const std::uint8_t* sources[MOST];
    for (int k = 0; k < count; ++k) {
        weights[k] = _mm256_set1_epi16(static_cast<short>(weight[k]));
        sources[k] = rows[k];
    }
    int i = 0;
    for (; i + 64 <= bytes; i += 64) {
        for (const std::uint8_t* next : ahead.rows) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
        }
        vertical_chunk(sources, weights, count, i, out);
        vertical_chunk(sources, weights, count, i + 32, out);
    }
    for (; i + 32 <= bytes; i += 32) {
        vertical_chunk(sources, weights, count, i, out);
    }
    if (i < bytes && bytes >= 32) {
        // The last 32 bytes again, overlapping what is done: the same values, written twice.
        vertical_chunk(sources, weights, count, bytes - 32, out);
    } else {
        vertical_plain(rows, weight, taps, bytes, out, i);
    }
}

// Two output rows at once, where the second begins SHIFT source rows below the first and the
// two share the rows between: each of the UNION rows is loaded and split into even and odd
// bytes once, then weighed for each output that reads it. The sums are those of vertical_chunk.
template <int TAPS, int SHIFT>
__attribute__((target("avx2"))) inline void vertical_pair_chunk(const std::uint8_t* const* rows,
                                                                const __m256i* first_weights,
                                                                const __m256i* second_weights,
                                                                int i, std::uint16_t* first,
                                                                std::uint16_t* second) {
    constexpr int UNION = TAPS + SHIFT;
    const __m256i odd_mask = _mm256_set1_epi16(static_cast<short>(0xff00));
    __m256i even[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i odd[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int j = 0; j < UNION; ++j) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[j] + i));
        const __m256i high = _mm256_slli_epi16(bytes, 8);
        const __m256i masked = _mm256_and_si256(bytes, odd_mask);
        if (j < TAPS) {
            even[0] = _mm256_add_epi16(even[0], _mm256_mulhi_epu16(high, first_weights[j]));
            odd[0] = _mm256_add_epi16(odd[0], _mm256_mulhi_epu16(masked, first_weights[j]));
        }
        if (j >= SHIFT) {
            even[1] =
                _mm256_add_epi16(even[1], _mm256_mulhi_epu16(high, second_weights[j - SHIFT]));
            odd[1] =
                _mm256_add_epi16(odd[1], _mm256_mulhi_epu16(masked, second_weights[j - SHIFT]));
        }
    }
    std::uint16_t* outs[2] = {first, second};
    for (int r = 0; r < 2; ++r) {
        const __m256i low = _mm256_unpacklo_epi16(even[r], odd[r]);
        const __m256i high = _mm256_unpackhi_epi16(even[r], odd[r]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outs[r] + i),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outs[r] + i + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
}

template <int TAPS, int SHIFT>
__attribute__((target("avx2"))) void vertical_pair_avx2(const VerticalPair& pair, int bytes) {
    __m256i weights[2][TAPS];
    for (int k = 0; k < TAPS; ++k) {
        weights[0][k] = _mm256_set1_epi16(static_cast<short>(pair.weight[0][k]));
        weights[1][k] = _mm256_set1_epi16(static_cast<short>(pair.weight[1][k]));
    }
    const std::uint8_t* const* rows = pair.rows;
    int i = 0;
    for (; i + 64 <= bytes; i += 64) {
        for (const std::uint8_t* next : pair.ahead) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
        }
        vertical_pair_chunk<TAPS, SHIFT>(rows, weights[0], weights[1], i, pair.out[0], pair.out[1]);
        vertical_pair_chunk<TAPS, SHIFT>(rows, weights[0], weights[1], i + 32, pair.out[0],
                                         pair.out[1]);
    }
    for (; i + 32 <= bytes; i += 32) {
        vertical_pair_chunk<TAPS, SHIFT>(rows, weights[0], weights[1], i, pair.out[0], pair.out[1]);
    }
    if (i < bytes && bytes >= 32) {
        // The last 32 bytes again, overlapping what is done: the same values, written twice.
        vertical_pair_chunk<TAPS, SHIFT>(rows, weights[0], weights[1], bytes - 32, pair.out[0],
                                         pair.out[1]);
    } else {
        vertical_plain(rows, pair.weight[0], TAPS, bytes, pair.out[0], i);
        vertical_plain(rows + SHIFT, pair.weight[1], TAPS, bytes, pair.out[1], i);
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
__attribute__((target("avx2"))) void horizontal_avx2(const std::uint16_t* row, const Axis& axis,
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
    horizontal_sse2(row, axis, spread, out_w, out, x);
}

// Where output x's first sample lies in the row.
inline const std::uint16_t* first_sample(const std::uint16_t* row, const Axis& axis, int x) {
    return row + static_cast<std::ptrdiff_t>(axis.start[x]) * 4;
}

// Outputs x and x + 1 of at most two taps, weighed: [x tap 0, x tap 1 | x + 1 tap 0, x + 1 tap 1],
// each lane the two pixels its output reads.
__attribute__((target("avx2"))) inline __m256i two_taps(const std::uint16_t* row, const Axis& axis,
                                                        __m256i weights, int x) {
    return _mm256_mulhi_epu16(
        two_pixels(first_sample(row, axis, x), first_sample(row, axis, x + 1)), weights);
}

// Taps 0 to 3 of output x, weighed: [tap 0, tap 1 | tap 2, tap 3]. One 256-bit load holds the
// four neighbouring pixels the output reads.
__attribute__((target("avx2"))) inline __m256i four_taps(const std::uint16_t* row, const Axis& axis,
                                                         __m256i weights, int x) {
    return _mm256_mulhi_epu16(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_sample(row, axis, x))), weights);
}

__attribute__((target("avx2"))) inline __m256i load(const std::uint16_t* weights) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
}

// The taps of output a in the low halves of a's lanes and those of b in the high halves,
// summed: [a, b] lane by lane.
__attribute__((target("avx2"))) inline __m256i sum_halves(__m256i a, __m256i b) {
    return _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
}

__attribute__((target("avx2"))) inline __m256i rounded(__m256i sum) {
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(1 << (ROW_BITS - 1))),
                             ROW_BITS);
}

// Two rows at once, four outputs at a time, so each weight is loaded once for both: a group is
// [first row's four pixels | second row's four]. The four kernel's weights are `four` (each
// output's four, four times each, zero past its taps), the two kernel's `spread` (outputs x and
// x + 1 in one 256-bit load).

__attribute__((target("avx2"))) inline __m256i two_tap_group(const TwoRows& rows, const Axis& axis,
                                                             const std::uint16_t* weights, int x) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i w01 = load(weights), w23 = load(weights + 16);
    // [x, x + 2 | x + 1, x + 3] of each row.
    const __m256i first = rounded(
        sum_halves(two_taps(rows.in[0], axis, w01, x), two_taps(rows.in[0], axis, w23, x + 2)));
    const __m256i second = rounded(
        sum_halves(two_taps(rows.in[1], axis, w01, x), two_taps(rows.in[1], axis, w23, x + 2)));
    // [x x+2 (first), x x+2 (second) | x+1 x+3 (first), x+1 x+3 (second)] after the pack, each
    // row's four in order in its own lane after the permute.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order);
}

// Outputs x to x + 3 of one row, summed and rounded: [x, x + 1 | x + 2, x + 3].
__attribute__((target("avx2"))) inline __m256i four_outputs(const std::uint16_t* row,
                                                            const Axis& axis,
                                                            const __m256i* weights, int x) {
    // [a01 b01 | a23 b23] and [c01 d01 | c23 d23]: taps 0 + 1 and 2 + 3 of each output.
    const __m256i ab =
        sum_halves(four_taps(row, axis, weights[0], x), four_taps(row, axis, weights[1], x + 1));
    const __m256i cd = sum_halves(four_taps(row, axis, weights[2], x + 2),
                                  four_taps(row, axis, weights[3], x + 3));
    return rounded(_mm256_add_epi16(_mm256_permute2x128_si256(ab, cd, 0x20),
                                    _mm256_permute2x128_si256(ab, cd, 0x31)));
}

__attribute__((target("avx2"))) inline __m256i four_tap_group(const TwoRows& rows, const Axis& axis,
                                                              const std::uint16_t* weight, int x) {
    const __m256i weights[4] = {load(weight), load(weight + 16), load(weight + 32),
                                load(weight + 48)};
    // [x x+1 (first), x x+1 (second) | x+2 x+3 (first), x+2 x+3 (second)] after the pack, each
    // row's four in order in its own lane after the permute.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(four_outputs(rows.in[0], axis, weights, x),
                                                        four_outputs(rows.in[1], axis, weights, x)),
                                    0xd8);
}

// Both rows' outputs in groups of four, eight a step, streamed where the rows allow. `Group` makes
// a group of four at x from the weights at `weights` + x * `WEIGHTS_PER_OUTPUT`.
template <int WEIGHTS_PER_OUTPUT, typename Group>
__attribute__((target("avx2"))) int two_rows_in_groups(const TwoRows& rows, const Axis& axis,
                                                       const std::vector<std::uint16_t>& weights,
                                                       int out_w, const Group& group) {
    const bool stream = streams(rows);
    const std::uint16_t* weight = weights.data();
    int x = 0;
    for (; x + 8 <= out_w; x += 8, weight += 8 * WEIGHTS_PER_OUTPUT) {
        const __m256i low = group(rows, axis, weight, x);
        const __m256i high = group(rows, axis, weight + 4 * WEIGHTS_PER_OUTPUT, x + 4);
        const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
        const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
        store_32(rows.out[0] + x * 4, first, stream);
        store_32(rows.out[1] + x * 4, second, stream);
    }
    if (x + 4 <= out_w) {
        const __m256i last = group(rows, axis, weight, x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.out[0] + x * 4),
                         _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.out[1] + x * 4),
                         _mm256_extracti128_si256(last, 1));
        x += 4;
    }
    return x;
}

__attribute__((target("avx2"))) void horizontal_avx2_two(const TwoRows& rows, const Axis& axis,
                                                         const std::vector<std::uint16_t>& spread,
                                                         int out_w) {
    // The spread table holds eight weights an output for two taps.
    const int x = two_rows_in_groups<8>(rows, axis, spread, out_w, two_tap_group);
    for (int r = 0; r < 2; ++r) {
        horizontal_sse2(rows.in[r], axis, spread, out_w, rows.out[r], x);
    }
}

__attribute__((target("avx2"))) void horizontal_avx2_four(const TwoRows& rows, const Axis& axis,
                                                          const std::vector<std::uint16_t>& four,
                                                          const std::vector<std::uint16_t>& weights,
                                                          int out_w) {
    const int x = two_rows_in_groups<16>(rows, axis, four, out_w, four_tap_group);
    for (int r = 0; r < 2; ++r) {
        horizontal_plain(rows.in[r], axis, weights, out_w, rows.out[r], x);
    }
}

}  // namespace

void vertical_avx2_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                       int bytes, std::uint16_t* out, const Ahead& ahead) {
    with_unrolled<2, 5>(taps, [&](auto unrolled) {
        vertical_avx2<decltype(unrolled)::value>(rows, weight, taps, bytes, out, ahead);
    });
}

bool vertical_pair_avx2_any(const VerticalPair& pair, int taps, int bytes) {
    bool done = false;
    with_unrolled<2, 4>(taps, [&](auto unrolled) {
        constexpr int TAPS = decltype(unrolled)::value;
        if constexpr (TAPS != 0) {
            with_unrolled<0, 2>(pair.shift, [&](auto shifted) {
                constexpr int SHIFT = decltype(shifted)::value;
                // with_unrolled hands 0 for a count past its range as well as for 0 itself.
                if (SHIFT == pair.shift) {
                    vertical_pair_avx2<TAPS, SHIFT>(pair, bytes);
                    done = true;
                }
            });
        }
    });
    return done;
}

void horizontal_avx2_any(const TwoRows& rows, const Axis& axis,
                         const std::vector<std::uint16_t>& spread,
                         const std::vector<std::uint16_t>& four,
                         const std::vector<std::uint16_t>& weights, int out_w) {
    if (axis.taps <= 2) {
        horizontal_avx2_two(rows, axis, spread, out_w);
        return;
    }
    if (axis.taps <= 4) {
        horizontal_avx2_four(rows, axis, four, weights, out_w);
        return;
    }
    for (int r = 0; r < 2; ++r) {
        with_unrolled<3, 3>((axis.taps + 1) / 2, [&](auto unrolled) {
            horizontal_avx2<decltype(unrolled)::value>(rows.in[r], axis, spread, out_w,
                                                       rows.out[r]);
        });
    }
}

}  // namespace orvalen::resize_detail

#endif
