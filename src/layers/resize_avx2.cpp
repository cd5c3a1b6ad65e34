#include "layers/resize_kernels.hpp"

#if ORVALEN_RESIZE_X86

// The vertical pass, built for AVX2 (see the header).
#pragma GCC push_options
#pragma GCC target("avx2")
#include "layers/resize_vertical.hpp"
#pragma GCC pop_options

namespace orvalen::resize_detail {
namespace {

// AVX2 paths, compiled for AVX2 alone and chosen at run time.

#pragma GCC push_options
#pragma GCC target("avx2")

// 32 bytes at a time.
struct Avx2Lanes {
    using Register = __m256i;
    static constexpr int BYTES = 32;
    static Register zero() { return _mm256_setzero_si256(); }
    static Register broadcast(std::uint16_t weight) {
        return _mm256_set1_epi16(static_cast<short>(weight));
    }
    static Register load(const std::uint8_t* bytes) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    }
    static Register even(Register bytes) { return _mm256_slli_epi16(bytes, 8); }
    static Register odd(Register bytes) {
        return _mm256_and_si256(bytes, _mm256_set1_epi16(static_cast<short>(0xff00)));
    }
    static Register multiply_high(Register a, Register b) { return _mm256_mulhi_epu16(a, b); }
    static Register add(Register a, Register b) { return _mm256_add_epi16(a, b); }
    // The interleaves work within 128-bit lanes; the permutes put the halves back in order.
    static void store(std::uint16_t* out, Register even, Register odd) {
        const __m256i low = _mm256_unpacklo_epi16(even, odd);
        const __m256i high = _mm256_unpackhi_epi16(even, odd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
};

#pragma GCC pop_options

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

// Where output x's first sample lies in the row, from the axis's starts.
inline const std::uint16_t* first_sample(const std::uint16_t* row, const int* start, int x) {
    return row + static_cast<std::ptrdiff_t>(start[x]) * 4;
}

// Outputs x and x + 1 of at most two taps, weighed: [x tap 0, x tap 1 | x + 1 tap 0, x + 1 tap 1],
// each lane the two pixels its output reads.
__attribute__((target("avx2"))) inline __m256i two_taps(const std::uint16_t* row, const int* start,
                                                        __m256i weights, int x) {
    return _mm256_mulhi_epu16(
        two_pixels(first_sample(row, start, x), first_sample(row, start, x + 1)), weights);
}

// Taps 0 to 3 of output x, weighed: [tap 0, tap 1 | tap 2, tap 3]. One 256-bit load holds the
// four neighbouring pixels the output reads.
__attribute__((target("avx2"))) inline __m256i four_taps(const std::uint16_t* row, const int* start,
                                                         __m256i weights, int x) {
    return _mm256_mulhi_epu16(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_sample(row, start, x))), weights);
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

// Outputs x to x + 3 of at most two taps in two rows at once, so each weight is loaded once for
// both: [first row's four pixels | second row's four]. `weights` are the spread table's (outputs x
// and x + 1 in one 256-bit load).
__attribute__((target("avx2"))) inline __m256i two_tap_group(const TwoRows& rows, const int* start,
                                                             const std::uint16_t* weights, int x) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i w01 = load(weights), w23 = load(weights + 16);
    // [x, x + 2 | x + 1, x + 3] of each row.
    const __m256i first = rounded(
        sum_halves(two_taps(rows.in[0], start, w01, x), two_taps(rows.in[0], start, w23, x + 2)));
    const __m256i second = rounded(
        sum_halves(two_taps(rows.in[1], start, w01, x), two_taps(rows.in[1], start, w23, x + 2)));
    // [x x+2 (first), x x+2 (second) | x+1 x+3 (first), x+1 x+3 (second)] after the pack, each
    // row's four in order in its own lane after the permute.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order);
}

// Outputs x to x + 3 of one row, summed and rounded: [x, x + 1 | x + 2, x + 3].
__attribute__((target("avx2"))) inline __m256i four_outputs(const std::uint16_t* row,
                                                            const int* start,
                                                            const __m256i* weights, int x) {
    // [a01 b01 | a23 b23] and [c01 d01 | c23 d23]: taps 0 + 1 and 2 + 3 of each output.
    const __m256i ab =
        sum_halves(four_taps(row, start, weights[0], x), four_taps(row, start, weights[1], x + 1));
    const __m256i cd = sum_halves(four_taps(row, start, weights[2], x + 2),
                                  four_taps(row, start, weights[3], x + 3));
    return rounded(_mm256_add_epi16(_mm256_permute2x128_si256(ab, cd, 0x20),
                                    _mm256_permute2x128_si256(ab, cd, 0x31)));
}

// Both rows' outputs of at most four taps, eight a step: each row's two fours are packed together,
// so the rows need no shuffles between them.
template <bool STREAM>
__attribute__((target("avx2"))) int two_rows_of_four_taps(const TwoRows& rows, const Axis& axis,
                                                          const std::vector<std::uint16_t>& four,
                                                          int out_w) {
    // In locals, so the stores are not taken to move them.
    const TwoRows local = rows;
    const int* const start = axis.start.data();
    const std::uint16_t* weight = four.data();
    int x = 0;
    for (; x + 8 <= out_w; x += 8, weight += 128) {
        const __m256i low[4] = {load(weight), load(weight + 16), load(weight + 32),
                                load(weight + 48)};
        const __m256i high[4] = {load(weight + 64), load(weight + 80), load(weight + 96),
                                 load(weight + 112)};
        for (int r = 0; r < 2; ++r) {
            // [x, x + 1, x + 4, x + 5 | x + 2, x + 3, x + 6, x + 7] after the pack, in order after
            // the permute.
            const __m256i bytes =
                _mm256_packus_epi16(four_outputs(local.in[r], start, low, x),
                                    four_outputs(local.in[r], start, high, x + 4));
            store_32(local.out[r] + x * 4, _mm256_permute4x64_epi64(bytes, 0xd8), STREAM);
        }
    }
    return x;
}

// Both rows' outputs of at most two taps in groups of four, eight a step, streamed where the rows
// allow. The spread table holds eight weights an output.
__attribute__((target("avx2"))) int two_rows_of_two_taps(const TwoRows& rows, const Axis& axis,
                                                         const std::vector<std::uint16_t>& spread,
                                                         int out_w) {
    // The rows and the starts in locals, so the stores are not taken to move them.
    const TwoRows local = rows;
    const int* const start = axis.start.data();
    const bool stream = streams(local);
    const std::uint16_t* weight = spread.data();
    int x = 0;
    for (; x + 8 <= out_w; x += 8, weight += 64) {
        const __m256i low = two_tap_group(local, start, weight, x);
        const __m256i high = two_tap_group(local, start, weight + 32, x + 4);
        const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
        const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
        store_32(local.out[0] + x * 4, first, stream);
        store_32(local.out[1] + x * 4, second, stream);
    }
    if (x + 4 <= out_w) {
        const __m256i last = two_tap_group(local, start, weight, x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(local.out[0] + x * 4),
                         _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(local.out[1] + x * 4),
                         _mm256_extracti128_si256(last, 1));
        x += 4;
    }
    return x;
}

__attribute__((target("avx2"))) void horizontal_avx2_two(const TwoRows& rows, const Axis& axis,
                                                         const std::vector<std::uint16_t>& spread,
                                                         int out_w) {
    const int x = two_rows_of_two_taps(rows, axis, spread, out_w);
    for (int r = 0; r < 2; ++r) {
        horizontal_sse2(rows.in[r], axis, spread, out_w, rows.out[r], x);
    }
}

__attribute__((target("avx2"))) void horizontal_avx2_four(const TwoRows& rows, const Axis& axis,
                                                          const std::vector<std::uint16_t>& four,
                                                          const std::vector<std::uint16_t>& weights,
                                                          int out_w) {
    const int x = streams(rows) ? two_rows_of_four_taps<true>(rows, axis, four, out_w)
                                : two_rows_of_four_taps<false>(rows, axis, four, out_w);
    for (int r = 0; r < 2; ++r) {
        horizontal_plain(rows.in[r], axis, weights, out_w, rows.out[r], x);
    }
}

// The byte shuffles that give an output its two pixels from the 16 bytes loaded at another's
// first pixel, as 16-bit samples with each byte in the high half: in the low lane the pixels at
// the load itself, in the high lane those `offset` pixels on, for offsets 0 to 2.
constexpr int MOST_OFFSET = 2;
struct PixelShuffles {
    alignas(32) std::uint8_t bytes[MOST_OFFSET + 1][32];
};
constexpr PixelShuffles pixel_shuffles() {
    PixelShuffles shuffles{};
    for (int offset = 0; offset <= MOST_OFFSET; ++offset) {
        for (int lane = 0; lane < 2; ++lane) {
            for (int sample = 0; sample < 8; ++sample) {
                std::uint8_t* pair = &shuffles.bytes[offset][lane * 16 + sample * 2];
                pair[0] = 0x80;  // a zero low byte
                pair[1] = static_cast<std::uint8_t>(lane * offset * 4 + sample);
            }
        }
    }
    return shuffles;
}
constexpr PixelShuffles PIXEL_SHUFFLES = pixel_shuffles();

__attribute__((target("avx2"))) inline __m256i pixel_shuffle(int offset) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(PIXEL_SHUFFLES.bytes[offset]));
}

// The four pixels from `first` on, in both lanes.
__attribute__((target("avx2"))) inline __m256i four_pixels(const std::uint8_t* row, int first) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first * 4)));
}

// Sixteen samples of two rows weighed, summed and rounded.
__attribute__((target("avx2"))) inline __m256i two_rows_weighed(const std::uint16_t* top,
                                                                const std::uint16_t* bottom,
                                                                __m256i top_weight,
                                                                __m256i bottom_weight) {
    return rounded(_mm256_add_epi16(_mm256_mulhi_epu16(load(top), top_weight),
                                    _mm256_mulhi_epu16(load(bottom), bottom_weight)));
}

}  // namespace

#pragma GCC push_options
#pragma GCC target("avx2")

void horizontal_first_avx2(const std::uint8_t* row, int in_w, const Axis& axis,
                           const std::vector<std::uint16_t>& quads,
                           const std::vector<std::uint16_t>& weights, int out_w,
                           std::uint16_t* out) {
    const int* const start = axis.start.data();
    const std::uint16_t* weight = quads.data();
    // Four outputs a step: x and x + 2 from the four pixels at x's first, x + 1 and x + 3 from
    // those at x + 1's, each output's taps in one lane. The loads stay inside the row.
    int x = 0;
    for (; x + 4 <= out_w && start[x + 1] + 4 <= in_w; x += 4, weight += 32) {
        const int offset_even = start[x + 2] - start[x];
        const int offset_odd = start[x + 3] - start[x + 1];
        if (offset_even > MOST_OFFSET || offset_odd > MOST_OFFSET) {
            horizontal_first_plain(row, axis, weights, x + 4, out, x);
            continue;
        }
        const __m256i even = _mm256_mulhi_epu16(
            _mm256_shuffle_epi8(four_pixels(row, start[x]), pixel_shuffle(offset_even)),
            load(weight));
        const __m256i odd = _mm256_mulhi_epu16(
            _mm256_shuffle_epi8(four_pixels(row, start[x + 1]), pixel_shuffle(offset_odd)),
            load(weight + 16));
        // [x tap 0, x + 1 tap 0 | x + 2 tap 0, x + 3 tap 0] plus the same of tap 1: in order.
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + x * 4),
            _mm256_add_epi16(_mm256_unpacklo_epi64(even, odd), _mm256_unpackhi_epi64(even, odd)));
    }
    horizontal_first_plain(row, axis, weights, out_w, out, x);
}

void vertical_second_avx2(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                          int samples, std::uint8_t* out) {
    const __m256i first = _mm256_set1_epi16(static_cast<short>(weight[0]));
    const __m256i second = _mm256_set1_epi16(static_cast<short>(weight[1]));
    const std::uint16_t* const top = rows[0];
    const std::uint16_t* const bottom = rows[1];
    const bool stream = (reinterpret_cast<std::uintptr_t>(out) & 31) == 0;
    int i = 0;
    for (; i + 32 <= samples; i += 32) {
        // The pack works within 128-bit lanes; the permute puts its quarters in order.
        store_32(
            out + i,
            _mm256_permute4x64_epi64(
                _mm256_packus_epi16(two_rows_weighed(top + i, bottom + i, first, second),
                                    two_rows_weighed(top + i + 16, bottom + i + 16, first, second)),
                0xd8),
            stream);
    }
    vertical_second_plain(rows, weight, samples, out, i);
}

void vertical_avx2_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                       int bytes, std::uint16_t* out, const Ahead& ahead) {
    vertical_any<Avx2Lanes>(rows, weight, taps, bytes, out, ahead);
}

bool vertical_pair_avx2_any(const VerticalPair& pair, int taps, int bytes) {
    return vertical_pair_any<Avx2Lanes>(pair, taps, bytes);
}

#pragma GCC pop_options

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
