#pragma once

// The resize's inner loops, shared by the plain, SSE2 and AVX2 paths, which give the same bytes.
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "layers/resize_axis.hpp"

// The vector paths exist only on x86; the plain one builds anywhere.
#if defined(__x86_64__) || defined(__i386__)
#define ORVALEN_RESIZE_X86 1
#include <immintrin.h>
#else
#define ORVALEN_RESIZE_X86 0
#endif

namespace orvalen::resize_detail {

// Calls `call` with the loop's unrolled count: `count` itself when it lies in FIRST..LAST, 0
// (the loop that takes any count) otherwise.
template <int FIRST, int LAST, typename Call>
void with_unrolled(int count, const Call& call) {
    if constexpr (FIRST > LAST) {
        call(std::integral_constant<int, 0>{});
    } else if (count == FIRST) {
        call(std::integral_constant<int, FIRST>{});
    } else {
        with_unrolled<FIRST + 1, LAST>(count, call);
    }
}

// Both passes multiply a 16-bit sample with a 16-bit weight and keep the high half of the
// product, so every tap is one multiply and every sum stays in 16 bits. The vertical pass
// shifts each byte up by 8, so its row holds the filtered value in 1/256 steps (at most
// 255 << 8); the horizontal pass rounds that back to a byte.
inline constexpr int WEIGHT16_SHIFT = 16 - WEIGHT_BITS;
inline constexpr int ROW_BITS = 8;
// The row is padded so a kernel may read sixteen pixels from any output's first tap.
inline constexpr int ROW_PAD_PIXELS = 15;

// A weight in 16 bits, the whole one held just below 1 << 16.
inline std::uint16_t weight16(std::int16_t weight) {
    return static_cast<std::uint16_t>(std::min(0xffff, weight << WEIGHT16_SHIFT));
}

inline std::uint32_t weighed(std::uint32_t sample, std::uint16_t weight) {
    return sample * weight >> 16;
}

inline std::uint8_t to_byte(std::uint32_t row_value) {
    return static_cast<std::uint8_t>((row_value + (1 << (ROW_BITS - 1))) >> ROW_BITS);
}

// Where output x's weights for tap pair k begin in the spread table: outputs go in twos, so
// that one 256-bit load holds a pair of outputs' weights.
inline std::size_t spread_index(int x, int k, int pair_count) {
    return ((static_cast<std::size_t>(x / 2) * pair_count + k) * 2 + x % 2) * 8;
}

// Two source rows to fetch into the cache while this output row is worked: those the next output
// row reads and this one does not, each read from memory for the first time, which the vertical
// pass would otherwise wait for. (At scales below two there are at most two; rows already read
// stand in for missing ones, so the kernel needs no count.)
struct Ahead {
    const std::uint8_t* rows[2] = {};
};

void vertical_plain(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                    int bytes, std::uint16_t* out, int from);
// Outputs from `from` on, weighed by the axis's own table in 16 bits.
void horizontal_plain(const std::uint16_t* row, const Axis& axis,
                      const std::vector<std::uint16_t>& weights, int out_w, std::uint8_t* out,
                      int from = 0);

// Where both axes enlarge, the vertical one a lot, the passes go the other way round: each source
// row is filtered across once, into a row of the destination's width, and every destination row
// weighs two of them. The crop has fewer rows than the destination by the scale, so the dearer
// pass, across, runs on fewer rows. Each pass keeps its arithmetic: the first turns bytes into
// 16-bit samples, the second those into bytes. Both axes have two taps an output.
// Across, outputs from `from` on, weighed by the axis's own table in 16 bits.
void horizontal_first_plain(const std::uint8_t* row, const Axis& axis,
                            const std::vector<std::uint16_t>& weights, int out_w,
                            std::uint16_t* out, int from = 0);
// Down, from two rows of `samples` 16-bit samples: samples from `from` on.
void vertical_second_plain(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                           int samples, std::uint8_t* out, int from = 0);

#if ORVALEN_RESIZE_X86
// Two vertically filtered rows and the destination rows they become (the same twice for a
// single row).
struct TwoRows {
    const std::uint16_t* in[2];
    std::uint8_t* out[2];
};

// The destination is written once and not read again before the frame is shown, so a kernel
// streams its rows to memory when both are aligned, sparing the reads of their cache lines
// (Resizer fences once the last row is out).
inline bool streams(const TwoRows& rows) {
    return ((reinterpret_cast<std::uintptr_t>(rows.out[0]) |
             reinterpret_cast<std::uintptr_t>(rows.out[1])) &
            31) == 0;
}
__attribute__((target("avx2"))) inline void store_32(std::uint8_t* out, __m256i bytes,
                                                     bool stream) {
    auto* at = reinterpret_cast<__m256i*>(out);
    if (stream) {
        _mm256_stream_si256(at, bytes);
    } else {
        _mm256_storeu_si256(at, bytes);
    }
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

void vertical_sse2(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                   int bytes, std::uint16_t* out);
// The order for enlarging on SSE2, `spread` laid out as for horizontal_sse2 (one tap pair).
void horizontal_first_sse2(const std::uint8_t* row, const Axis& axis,
                           const std::vector<std::uint16_t>& spread, int out_w, std::uint16_t* out);
void vertical_second_sse2(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                          int samples, std::uint8_t* out);
// Outputs from `from` on, one at a time.
void horizontal_sse2(const std::uint16_t* row, const Axis& axis,
                     const std::vector<std::uint16_t>& spread, int out_w, std::uint8_t* out,
                     int from = 0);
// Only on processors with AVX2.
// Two output rows filtered vertically in one pass: the second's rows begin `shift` below the
// first's, and `rows` holds the taps + shift source rows both read, from the first's first.
struct VerticalPair {
    const std::uint8_t* const* rows;
    int shift;
    const std::uint16_t* weight[2];
    std::uint16_t* out[2];
    const std::uint8_t* ahead[4];  // rows the next pair reads first, as Ahead
};
// False, with nothing done, for counts of taps or shifts it has no kernel for.
bool vertical_pair_avx2_any(const VerticalPair& pair, int taps, int bytes);
void vertical_avx2_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                       int bytes, std::uint16_t* out, const Ahead& ahead);
// `four` holds each output's weights, four times each, in 16 lanes (taps of at most four);
// `spread` serves the other counts.
// `weights`, the axis's own table, serves the last few outputs.
void horizontal_avx2_any(const TwoRows& rows, const Axis& axis,
                         const std::vector<std::uint16_t>& spread,
                         const std::vector<std::uint16_t>& four,
                         const std::vector<std::uint16_t>& weights, int out_w);
// The order for enlarging on AVX2 (AVX-512 runs it too). Across, `quads` holds for every four
// outputs x to x + 3 their weights in the order the kernel weighs them: x, x + 2, x + 1, x + 3,
// each its two taps, four times each. `in_w` is the row's width in pixels, which the kernel reads
// no further than.
void horizontal_first_avx2(const std::uint8_t* row, int in_w, const Axis& axis,
                           const std::vector<std::uint16_t>& quads,
                           const std::vector<std::uint16_t>& weights, int out_w,
                           std::uint16_t* out);
// Down, streamed to memory when `out` is aligned.
void vertical_second_avx2(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                          int samples, std::uint8_t* out);
// Only on processors with AVX-512BW. The vertical pass as AVX2's, 64 bytes at a time.
bool vertical_pair_avx512_any(const VerticalPair& pair, int taps, int bytes);
void vertical_avx512_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                         int bytes, std::uint16_t* out, const Ahead& ahead);
// The order for enlarging: across, eight outputs at a time from the sixteen pixels at the first
// one's first tap, for an axis avx512_group serves, `by_tap` laid out as for horizontal_avx512_any;
// down, 64 bytes at a time, streamed to memory when `out` is aligned to them.
void horizontal_first_avx512(const std::uint8_t* row, int in_w, const Axis& axis,
                             const std::vector<std::uint16_t>& by_tap,
                             const std::vector<std::uint16_t>& weights, int out_w,
                             std::uint16_t* out);
void vertical_second_avx512(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                            int samples, std::uint8_t* out);
// Across, eight outputs at a time read the sixteen pixels from the first one's first tap on, so
// the kernel serves an axis only when every eight outputs' taps lie within that window (as when
// enlarging, or shrinking less than about one and a half times). Where every sixteen outputs'
// taps do (enlarging at least about 1.07 times), one load of the window serves sixteen.
inline constexpr int AVX512_WINDOW = 16;
inline constexpr int AVX512_MOST_TAPS = 4;
// The taps the kernel works with: at least two.
inline int avx512_taps(const Axis& axis) {
    return std::max(axis.taps, 2);
}
// How many eights of outputs one window serves: 2 when every sixteen outputs' taps lie within it,
// 1 when every eight's do, else 0 and the kernel does not serve the axis.
int avx512_group(const Axis& axis, int out_w);
// `by_tap` holds, for every eight outputs, each tap's weights for the eight (four times each, zero
// past the axis's taps); `weights`, the axis's own table, serves the last few outputs.
void horizontal_avx512_any(const TwoRows& rows, const Axis& axis,
                           const std::vector<std::uint16_t>& by_tap,
                           const std::vector<std::uint16_t>& weights, int group, int out_w);
#endif

}  // namespace orvalen::resize_detail
