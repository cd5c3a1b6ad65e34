// The resize's vector kernels, written once on Highway. foreach_target.h compiles this file again
// for every instruction set Highway builds (on x86 SSSE3, SSE4, AVX2, AVX-512 and AVX-512 with
// VBMI; on arm64 NEON, SVE and SVE2; and its portable EMU128 anywhere), and the best one the
// processor runs is chosen when the kernels are first asked for. Every target uses the same
// 16-bit fixed-point arithmetic as the plain loops, so all give the same bytes.
//
// Each job is a file of its own, included here for every target: resize_lanes-inl.h (what the
// passes share), resize_two_tables-inl.h (the pick of lanes out of two vectors, the one block
// written per instruction set), resize_down-inl.h, resize_across-inl.h, and
// resize_per_output-inl.h (the pass across that wins where a vector holds four pixels). This file
// chooses between the passes across by the plan and holds the table of kernels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "layers/resize_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <string_view>
#include <vector>

#include "layers/resize_across-inl.h"
#include "layers/resize_down-inl.h"
#include "layers/resize_kernels.hpp"
#include "layers/resize_lanes-inl.h"
#include "layers/resize_per_output-inl.h"
#include "layers/resize_two_tables-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvalen::resize_detail::HWY_NAMESPACE {

#if HWY_TARGET == HWY_SCALAR

// Highway's fallback where its portable EMU128 is not built (GCC before 12.3) holds one lane a
// vector and lacks the lookups and interleaves the passes use: there the plain loops are the
// kernels.
const Kernels* kernels() {
    static const Kernels table = [] {
        Kernels plain = plain_kernels_table();
        plain.name = hwy::TargetName(HWY_TARGET);
        return plain;
    }();
    return &table;
}

#else

namespace {

// Across the 16-bit rows: each output loading its own pixels where the vector's width makes that
// win (resize_per_output-inl.h); else in groups, where each pixel is two 32-bit lanes, the window
// two vectors, and the index table holds tap 0's lanes.
void plan_across(const Axis& axis, const std::vector<std::uint16_t>& weights, int in_w, int out_w,
                 AcrossPlan& plan) {
#if ORVALEN_RESIZE_SIZED_VECTORS
    if (per_output_wins(axis.taps)) {
        plan_per_output(axis, weights, out_w, plan);
        return;
    }
#endif
    const int group = static_cast<int>(hn::Lanes(D16()) / 4);
    const auto lane = [](int l, int) { return LaneSource{l / 2, 0, 2, l % 2}; };
    plan_groups(axis, weights, in_w, out_w, 2 * group, axis.taps, false, true, 1, plan, lane);
    if (!plan.whole && axis.taps > 2) {
        // A shrink whose groups do not fit their window: a window for each two taps, two pixels
        // on from the last, so the groups need room for only two taps of each output.
        plan_groups(axis, weights, in_w, out_w, 2 * group, 2, false, true, 1, plan, lane);
        plan.window_per_two_taps = plan.covered > 0;
    }
}

void across(const AcrossRows& rows, const AcrossPlan& plan, const Axis& axis,
            const std::vector<std::uint16_t>& weights, int out_w) {
#if ORVALEN_RESIZE_SIZED_VECTORS
    if constexpr (PER_OUTPUT_WIDTH) {
        if (plan.per_output) {
            const bool two = loaded_taps(axis.taps) == 2;
            if (rows.count == 2) {
                (two ? across_per_output<2, 2> : across_per_output<4, 2>)(rows, plan, axis, weights,
                                                                          out_w);
            } else {
                (two ? across_per_output<2, 1> : across_per_output<4, 1>)(rows, plan, axis, weights,
                                                                          out_w);
            }
            return;
        }
    }
#endif
    // Elsewhere, and for more taps, the outputs go in groups.
    with_unrolled<2, 4>(axis.taps, [&](auto unrolled) {
        constexpr int TAPS = decltype(unrolled)::value;
        const bool two = rows.count == 2;
        if (plan.window_per_two_taps) {
            (two ? across_rows<TAPS, 2, true> : across_rows<TAPS, 1, true>)(rows, plan, axis,
                                                                            weights, out_w);
        } else {
            (two ? across_rows<TAPS, 2, false> : across_rows<TAPS, 1, false>)(rows, plan, axis,
                                                                              weights, out_w);
        }
    });
}

}  // namespace

const Kernels* kernels() {
    static const Kernels table{hwy::TargetName(HWY_TARGET),
                               static_cast<int>(hn::Lanes(D16()) / 2),
                               plan_across,
                               plan_across_first,
                               down,
                               across,
                               across_first,
                               down_second};
    return &table;
}

#endif

}  // namespace orvalen::resize_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvalen::resize_detail {

HWY_EXPORT(kernels);

const Kernels& vector_kernels_table() {
    return *HWY_DYNAMIC_DISPATCH(kernels)();
}

std::vector<const Kernels*> every_vector_kernels_table() {
    std::vector<const Kernels*> every;
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        every.push_back(HWY_DYNAMIC_DISPATCH(kernels)());
    }
    hwy::SetSupportedTargetsForTest(0);
    return every;
}

bool restrict_vector_kernels(std::string_view name) {
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        if (name == hwy::TargetName(target)) {
            // Every other target is left out of the choice (the compiler's baseline stays).
            hwy::DisableTargets(~target);
            return true;
        }
    }
    return false;
}

}  // namespace orvalen::resize_detail
#endif
