#pragma once

// The resize's inner loops: the plain C++ ones, which every vector kernel must match byte for
// byte, and the table of one instruction set's kernels that Resizer calls.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "layers/resize_axis.hpp"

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
// product, so every tap is one multiply and every sum stays in 16 bits. The first pass shifts
// each byte up by 8, so its row holds the filtered value in 1/256 steps (at most 255 << 8); the
// second rounds that back to a byte.
inline constexpr int WEIGHT16_SHIFT = 16 - WEIGHT_BITS;
inline constexpr int ROW_BITS = 8;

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

// One or two output rows filtered down from the source's bytes into rows of 16-bit samples. The
// second output's rows begin `shift` source rows below the first's, and `rows` holds the
// taps + shift rows both read, from the first's first, so the rows the two share are loaded
// once. `ahead` are source rows the next job reads first, fetched into the cache meanwhile.
struct DownJob {
    const std::uint8_t* const* rows = nullptr;
    int taps = 0;
    int outputs = 1;
    int shift = 0;
    int bytes = 0;
    const std::uint16_t* weight[2] = {};
    std::uint16_t* out[2] = {};
    const std::uint8_t* ahead[4] = {};
    int ahead_count = 0;
};

// The pass across as one kernel's vectors run it, built with the horizontal axis: the outputs
// are taken in groups, each group from a window of the row loaded once at `base[g]`, and each
// tap of a group picks its outputs' pixels out of the window through `index` (a byte a lane;
// one table for all taps where the kernel steps from tap to tap itself) and weighs them by
// `weight` (held once a sample, or once an output where the kernel spreads them). Group g covers
// `count[g]` outputs from `first[g]`; a full vector of outputs is written, and the next group or
// the plain loop writes over the ones past its count. The plain loop takes the outputs from
// `covered` on.
struct AcrossPlan {
    int covered = 0;
    bool whole = false;  // every group covers a full vector, in order, so rows may stream
    // Each output read from its own load of its taps' pixels, `weight` spread tap by tap, where
    // that costs less than the kernel's groups (see the kernel).
    bool per_output = false;
    // Taps 2k and 2k + 1 read a window of their own, 2k pixels on from the group's, where a
    // shrink's groups would not fit one window (see the kernel).
    bool window_per_two_taps = false;
    std::vector<int> first;
    std::vector<int> base;
    std::vector<int> count;
    LineVector<std::uint8_t> index;
    LineVector<std::uint16_t> weight;
};

// One or two rows of 16-bit samples and the destination rows they become across.
struct AcrossRows {
    int count = 1;
    const std::uint16_t* in[2] = {};
    std::uint8_t* out[2] = {};
};

// One instruction set's kernels; all give the same bytes.
struct Kernels {
    const char* name;
    // Pixels a kernel may read past a row of 16-bit samples, under weights of zero.
    int pad_pixels;
    // The plans for the pass across the 16-bit rows into bytes, and across the source's bytes
    // into 16-bit rows (two taps an output). `in_w` is the row's width in pixels.
    void (*plan_across)(const Axis& axis, const std::vector<std::uint16_t>& weights, int in_w,
                        int out_w, AcrossPlan& plan);
    void (*plan_across_first)(const Axis& axis, const std::vector<std::uint16_t>& weights, int in_w,
                              int out_w, AcrossPlan& plan);
    void (*down)(const DownJob& job);
    void (*across)(const AcrossRows& rows, const AcrossPlan& plan, const Axis& axis,
                   const std::vector<std::uint16_t>& weights, int out_w);
    void (*across_first)(const std::uint8_t* row, const AcrossPlan& plan, const Axis& axis,
                         const std::vector<std::uint16_t>& weights, int out_w, std::uint16_t* out);
    // Where both axes enlarge: down from two rows of `samples` 16-bit samples into bytes.
    void (*down_second)(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                        int samples, std::uint8_t* out);
};

// The kernels of plain C++.
const Kernels& plain_kernels_table();
// The vector kernels of the best instruction set this processor runs among those built (see
// resize_simd.cpp).
const Kernels& vector_kernels_table();
// The vector kernels of every instruction set built that this processor runs.
std::vector<const Kernels*> every_vector_kernels_table();
// Leaves the instruction set named (as Highway names it: "AVX2", "NEON") the only one the
// choice above may take, if it is built and runs here; false, with nothing changed, if not.
bool restrict_vector_kernels(std::string_view name);

// The plain loops, also the vector kernels' tails. Bytes, samples or outputs from `from` on.
void down_plain(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps, int bytes,
                std::uint16_t* out, int from);
void across_plain(const std::uint16_t* row, const Axis& axis,
                  const std::vector<std::uint16_t>& weights, int out_w, std::uint8_t* out,
                  int from);
void across_first_plain(const std::uint8_t* row, const Axis& axis,
                        const std::vector<std::uint16_t>& weights, int out_w, std::uint16_t* out,
                        int from);
void down_second_plain(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                       int samples, std::uint8_t* out, int from);

}  // namespace orvalen::resize_detail
