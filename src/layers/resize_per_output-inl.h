// The resize's vector pass across where each output loads its own pixels: the plan that wins
// where a vector holds four pixels of 16-bit samples (on x86, AVX2), chosen by the vector's width
// (`per_output_wins`), never by the instruction set's name.
//
// resize_simd.cpp includes this once for every instruction set (see hwy/foreach_target.h), so its
// guard flips with HWY_TARGET_TOGGLE instead of holding.
#if defined(ORVALEN_LAYERS_RESIZE_PER_OUTPUT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVALEN_LAYERS_RESIZE_PER_OUTPUT_INL_H_
#undef ORVALEN_LAYERS_RESIZE_PER_OUTPUT_INL_H_
#else
#define ORVALEN_LAYERS_RESIZE_PER_OUTPUT_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <vector>

#include "layers/resize_across-inl.h"
#include "layers/resize_kernels.hpp"
#include "layers/resize_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvalen::resize_detail::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR && ORVALEN_RESIZE_SIZED_VECTORS
namespace {

// Where a vector holds four pixels of 16-bit samples (on x86, AVX2), a window of eight pixels is
// two vectors, so each tap of a group costs two lookups and a select, and a shrink of three or
// four taps fits only two or three outputs of a group in it. There each output loads its own
// pixels instead, weighed lane by lane (each tap's weight in its pixel's four lanes): two taps
// are half a vector, four (or three and a pixel under weight zero) a whole one, and the sums of
// four outputs are gathered into one vector by interleaves. The kernel holds its weights in
// arrays of vectors, which SVE's vectors cannot fill even where they are that wide.
constexpr bool PER_OUTPUT_WIDTH = hn::MaxLanes(D16()) == 16;

// Whether the outputs of an axis of `taps` taps each load their own pixels.
constexpr bool per_output_wins(int taps) {
    return PER_OUTPUT_WIDTH && taps <= 4;
}

constexpr int PER_OUTPUT_STEP = 8;  // outputs a step: one vector of bytes

// The taps an output loads: 2 or 4.
int loaded_taps(int taps) {
    return taps <= 2 ? 2 : 4;
}

void plan_per_output(const Axis& axis, const std::vector<std::uint16_t>& weights, int out_w,
                     AcrossPlan& plan) {
    clear(plan);
    plan.per_output = true;
    plan.covered = out_w / PER_OUTPUT_STEP * PER_OUTPUT_STEP;
    const int taps = axis.taps;
    const int loaded = loaded_taps(taps);
    const auto weigh = [&](int x) {
        for (int k = 0; k < loaded; ++k) {
            // An output of three taps reads a fourth pixel, the row's pad past its end at most,
            // under weight zero.
            plan.weight.insert(plan.weight.end(), 4,
                               k < taps ? weights[static_cast<std::size_t>(x) * taps + k] : 0);
        }
    };
    for (int x = 0; x < plan.covered; x += 4) {
        if (loaded == 2) {
            // As two_tap_outputs loads them: x and x + 2 in one vector, x + 1 and x + 3 in one.
            for (const int p : {0, 2, 1, 3}) {
                weigh(x + p);
            }
        } else {
            for (int p = 0; p < 4; ++p) {
                weigh(x + p);
            }
        }
    }
}

// Outputs x to x + 3 of four taps in a row, summed: [x, x + 1 | x + 2, x + 3].
HWY_INLINE V16 four_tap_outputs(const std::uint16_t* row, const int* start, const V16* weight) {
    const D16 d16;
    const hn::Repartition<std::uint64_t, D16> d64;
    // [tap 0, tap 1 | tap 2, tap 3] of output p, weighed, one pixel a 64-bit lane.
    const auto taps = [&](int p) {
        return hn::BitCast(
            d64, hn::MulHigh(hn::LoadU(d16, row + static_cast<std::ptrdiff_t>(start[p]) * 4),
                             weight[p]));
    };
    // Taps 0 + 1 and 2 + 3 of two outputs: [a01, b01 | a23, b23].
    const auto pair = [&](int a, int b) {
        const auto first = taps(a);
        const auto second = taps(b);
        return hn::Add(hn::BitCast(d16, hn::InterleaveLower(d64, first, second)),
                       hn::BitCast(d16, hn::InterleaveUpper(d64, first, second)));
    };
    const V16 ab = pair(0, 1);
    const V16 cd = pair(2, 3);
    return hn::Add(hn::ConcatLowerLower(d16, cd, ab), hn::ConcatUpperUpper(d16, cd, ab));
}

// Outputs x to x + 3 of two taps in a row, summed: [x, x + 1 | x + 2, x + 3].
HWY_INLINE V16 two_tap_outputs(const std::uint16_t* row, const int* start, const V16* weight) {
    const D16 d16;
    const hn::Half<D16> half;
    const hn::Repartition<std::uint64_t, D16> d64;
    const auto pixels = [&](int p) {
        return hn::LoadU(half, row + static_cast<std::ptrdiff_t>(start[p]) * 4);
    };
    // [a tap 0, a tap 1 | b tap 0, b tap 1], weighed.
    const auto both = [&](int a, int b, V16 w) {
        return hn::BitCast(d64, hn::MulHigh(hn::Combine(d16, pixels(b), pixels(a)), w));
    };
    const auto even = both(0, 2, weight[0]);
    const auto odd = both(1, 3, weight[1]);
    return hn::Add(hn::BitCast(d16, hn::InterleaveLower(d64, even, odd)),
                   hn::BitCast(d16, hn::InterleaveUpper(d64, even, odd)));
}

template <int LOADED, int ROWS>
void across_per_output(const AcrossRows& rows, const AcrossPlan& plan, const Axis& axis,
                       const std::vector<std::uint16_t>& weights, int out_w) {
    const D16 d16;
    const std::size_t lanes16 = hn::Lanes(d16);
    // Vectors of weights a step: each holds four pixels' weights.
    constexpr int STEP_WEIGHTS = PER_OUTPUT_STEP * LOADED / 4;
    // In locals, so the byte stores are not taken to move them.
    const std::uint16_t* const in[2] = {rows.in[0], rows.in[ROWS - 1]};
    std::uint8_t* const out[2] = {rows.out[0], rows.out[ROWS - 1]};
    const int* const start = axis.start.data();
    const std::uint16_t* weight = plan.weight.data();
    const bool stream = aligned(out[0]) && aligned(out[1]);
    const auto four = [&](const std::uint16_t* row, int x, const V16* w) {
        if constexpr (LOADED == 2) {
            return two_tap_outputs(row, start + x, w);
        } else {
            return four_tap_outputs(row, start + x, w);
        }
    };
    for (int x = 0; x < plan.covered; x += PER_OUTPUT_STEP) {
        V16 w[STEP_WEIGHTS];
        for (int p = 0; p < STEP_WEIGHTS; ++p, weight += lanes16) {
            w[p] = hn::LoadU(d16, weight);
        }
        for (int r = 0; r < ROWS; ++r) {
            const auto bytes =
                to_bytes(four(in[r], x, w), four(in[r], x + 4, w + STEP_WEIGHTS / 2));
            std::uint8_t* const at = out[r] + static_cast<std::ptrdiff_t>(x) * 4;
            if (stream) {
                hn::Stream(bytes, D8(), at);
            } else {
                hn::StoreU(bytes, D8(), at);
            }
        }
    }
    for (int r = 0; r < ROWS; ++r) {
        across_plain(in[r], axis, weights, out_w, out[r], plan.covered);
    }
}

}  // namespace
#endif

}  // namespace orvalen::resize_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
