// The resize's vector passes across in groups of a vector of outputs, each read from a window of
// the row loaded once: across the 16-bit rows into bytes (`plan_groups`, `across_rows`), and
// across the source's bytes into 16-bit rows (`plan_across_first`, `across_first`). The same code
// on every instruction set; the pick of lanes it uses is in resize_two_tables-inl.h.
//
// resize_simd.cpp includes this once for every instruction set (see hwy/foreach_target.h), so its
// guard flips with HWY_TARGET_TOGGLE instead of holding.
#if defined(ORVALEN_LAYERS_RESIZE_ACROSS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVALEN_LAYERS_RESIZE_ACROSS_INL_H_
#undef ORVALEN_LAYERS_RESIZE_ACROSS_INL_H_
#else
#define ORVALEN_LAYERS_RESIZE_ACROSS_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "layers/resize_kernels.hpp"
#include "layers/resize_lanes-inl.h"
#include "layers/resize_two_tables-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvalen::resize_detail::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR
namespace {

// Whether a group's weights are held once an output rather than once a sample: where a vector
// is two to four blocks of 16 bytes, each tap's weights fit one block, which is loaded into
// every block of a vector and spread by a byte shuffle. That reads a quarter of the bytes, from
// the second level of the cache each row, for one shuffle a tap.
constexpr int BLOCK_WEIGHTS = 8;  // 16-bit weights in a block of 16 bytes
bool compact_weights() {
    const std::size_t lanes = hn::Lanes(D16());
    return lanes >= 2 * BLOCK_WEIGHTS && lanes <= 4 * BLOCK_WEIGHTS;
}

// The byte shuffle that gives block b of a vector the weights of outputs 2b and 2b + 1, each
// four times (once a channel), from the block of a tap's weights.
struct WeightSpread {
    std::uint8_t bytes[64];
};
constexpr WeightSpread weight_spread() {
    WeightSpread spread{};
    for (int j = 0; j < 64; ++j) {
        const int block = j / 16;
        const int output = 2 * block + j % 16 / 8;
        spread.bytes[j] = static_cast<std::uint8_t>(2 * output + j % 2);
    }
    return spread;
}
alignas(64) constexpr WeightSpread WEIGHT_SPREAD = weight_spread();

// Tap k's weights of a group, a sample's weight in each lane, from the group's table.
HWY_INLINE V16 tap_weights(const std::uint16_t* table, int k) {
    const D16 d16;
    const std::size_t lanes16 = hn::Lanes(d16);
    if (!compact_weights()) {
        return hn::LoadU(d16, table + k * lanes16);
    }
    const D8 d8;
    const auto block = hn::BitCast(d8, hn::LoadDup128(d16, table + k * (lanes16 / 4)));
    return hn::BitCast(d16, hn::TableLookupBytes(block, hn::Load(d8, WEIGHT_SPREAD.bytes)));
}

// The 16-bit weights a group's table holds for each tap.
HWY_INLINE std::size_t group_weights() {
    const std::size_t lanes16 = hn::Lanes(D16());
    return compact_weights() ? lanes16 / 4 : lanes16;
}

// A group's index table, one byte a lane (its lanes name at most two vectors' lanes), widened.
HWY_INLINE V32 index_at(const std::uint8_t* index) {
    const D32 d32;
    return hn::PromoteTo(d32, hn::LoadU(hn::Rebind<std::uint8_t, D32>(), index));
}

// Empties the plan, keeping its tables' memory for the next.
void clear(AcrossPlan& plan) {
    plan.covered = 0;
    plan.whole = false;
    plan.per_output = false;
    plan.window_per_two_taps = false;
    plan.first.clear();
    plan.base.clear();
    plan.count.clear();
    plan.index.clear();
    plan.weight.clear();
}

// Where lane l of a group's index table t finds its pixel: output p's tap, as pixel * scale +
// add in the window's lanes.
struct LaneSource {
    int p;
    int tap;
    int scale;
    int add;
};

// The outputs go in groups of a vector of 16-bit samples (a quarter as many pixels), each group
// from a window of `window` pixels at its first output's first tap (or, where the row is a
// source row that must not be read past, at the row's last `window` pixels). A group takes as
// many of the outputs from its first on as have their first `extent` taps in the window (all of
// them, or two where each two taps have a window of their own). Each group has `tables` index
// tables, whose lanes `lane(l, t)` places.
template <typename Lane>
void plan_groups(const Axis& axis, const std::vector<std::uint16_t>& weights, int in_w, int out_w,
                 int window, int extent, bool clamp, bool share, int tables, AcrossPlan& plan,
                 const Lane& lane) {
    clear(plan);
    const int lanes16 = static_cast<int>(hn::Lanes(D16()));
    const int lanes32 = lanes16 / 2;
    const int group = lanes16 / 4;
    const int taps = axis.taps;
    if (group < 1 || extent > window || (clamp && in_w < window)) {
        return;
    }
    plan.whole = true;
    int x = 0;
    while (x + group <= out_w) {
        int base = clamp ? std::min(axis.start[x], in_w - window) : axis.start[x];
        // The second group of a pair shares the first's window where all its taps lie in it.
        if (share && plan.first.size() % 2 == 1 && plan.count.back() == group &&
            axis.start[x + group - 1] + extent - plan.base.back() <= window) {
            base = plan.base.back();
        }
        int count = 0;
        while (count < group && axis.start[x + count] + extent - base <= window) {
            ++count;
        }
        if (count == 0) {
            break;
        }
        plan.whole = plan.whole && count == group;
        plan.first.push_back(x);
        plan.base.push_back(base);
        plan.count.push_back(count);
        for (int t = 0; t < tables; ++t) {
            for (int l = 0; l < lanes32; ++l) {
                const LaneSource source = lane(l, t);
                // Lanes past the group's count read the window's first lane, under weight zero.
                const int pixel = axis.start[x + source.p] + source.tap - base;
                plan.index.push_back(
                    source.p < count ? static_cast<std::uint8_t>(pixel * source.scale + source.add)
                                     : 0);
            }
        }
        for (int k = 0; k < taps; ++k) {
            for (int p = 0; p < group; ++p) {
                const std::uint16_t w =
                    p < count ? weights[static_cast<std::size_t>(x + p) * taps + k] : 0;
                plan.weight.insert(plan.weight.end(), compact_weights() ? 1 : 4, w);
            }
        }
        x += count;
    }
    plan.covered = x;
    if (compact_weights()) {
        // The last tap's block may be loaded whole.
        plan.weight.insert(plan.weight.end(), BLOCK_WEIGHTS, 0);
    }
}

// The window of a row from pixel `base`: two vectors of 16-bit samples.
HWY_INLINE V32 window_low(const std::uint16_t* row, int base) {
    return hn::BitCast(D32(), hn::LoadU(D16(), row + static_cast<std::ptrdiff_t>(base) * 4));
}
HWY_INLINE V32 window_high(const std::uint16_t* row, int base) {
    return hn::BitCast(
        D32(), hn::LoadU(D16(), row + static_cast<std::ptrdiff_t>(base) * 4 + hn::Lanes(D16())));
}

// The windows of both rows at one base. (SVE's vectors cannot be members of a struct, so they
// are four variables.)
template <int ROWS>
HWY_INLINE void windows_at(const std::uint16_t* const (&in)[2], int base, V32& low0, V32& high0,
                           V32& low1, V32& high1) {
    low0 = window_low(in[0], base);
    high0 = window_high(in[0], base);
    low1 = ROWS == 2 ? window_low(in[1], base) : low0;
    high1 = ROWS == 2 ? window_high(in[1], base) : high0;
}

// A group of outputs in ROWS rows (one or two) at once, from the windows at `base`, so that each
// index and weight is loaded once for both rows. With PER_TWO, taps 2k and 2k + 1 read the
// windows 2k pixels on, at the lanes of taps 0 and 1.
template <int TAPS, int ROWS, bool PER_TWO>
HWY_INLINE void group_sums(const std::uint16_t* const (&in)[2], int base, V32 low0, V32 high0,
                           V32 low1, V32 high1, const std::uint8_t* index,
                           const std::uint16_t* weight, int taps, V16& sum0, V16& sum1) {
    const D16 d16;
    const D32 d32;
    if constexpr (TAPS != 0) {
        taps = TAPS;  // so the loop unrolls
    }
    const V32 first = index_at(index);
    sum0 = hn::Zero(d16);
    sum1 = hn::Zero(d16);
    for (int k = 0; k < taps; ++k) {
        if (PER_TWO && k > 0 && k % 2 == 0) {
            windows_at<ROWS>(in, base + k, low0, high0, low1, high1);
        }
        const int lane = PER_TWO ? k % 2 : k;
        const V32 at = hn::Add(first, hn::Set(d32, static_cast<std::uint32_t>(2 * lane)));
        const V16 w = tap_weights(weight, k);
        sum0 = hn::Add(sum0, hn::MulHigh(hn::BitCast(d16, two_tables(low0, high0, at)), w));
        if constexpr (ROWS == 2) {
            sum1 = hn::Add(sum1, hn::MulHigh(hn::BitCast(d16, two_tables(low1, high1, at)), w));
        }
    }
}

template <int TAPS, int ROWS, bool PER_TWO>
void across_rows(const AcrossRows& rows, const AcrossPlan& plan, const Axis& axis,
                 const std::vector<std::uint16_t>& weights, int out_w) {
    const D16 d16;
    const D8Half half;
    const int taps = TAPS != 0 ? TAPS : axis.taps;
    const std::size_t lanes32 = hn::Lanes(D32());
    // In locals, so the byte stores are not taken to move them.
    const std::uint16_t* const in[2] = {rows.in[0], rows.in[ROWS - 1]};
    std::uint8_t* const out[2] = {rows.out[0], rows.out[ROWS - 1]};
    const std::uint8_t* const index = plan.index.data();
    const std::uint16_t* const weight = plan.weight.data();
    const int* const first = plan.first.data();
    const int* const base = plan.base.data();
    const int groups = static_cast<int>(plan.first.size());
    const auto index_of = [&](int g) { return index + static_cast<std::size_t>(g) * lanes32; };
    const auto weight_of = [&](int g) {
        return weight + static_cast<std::size_t>(g) * taps * group_weights();
    };
    int g = 0;
    if (plan.whole && aligned(out[0]) && aligned(out[1])) {
        // Two groups a whole vector of bytes, streamed: the destination is written once and not
        // read again before the frame is shown, so its cache lines need not be read.
        for (; g + 2 <= groups; g += 2) {
            V16 one0, one1, two0, two1;
            V32 low0, high0, low1, high1;
            windows_at<ROWS>(in, base[g], low0, high0, low1, high1);
            group_sums<TAPS, ROWS, PER_TWO>(in, base[g], low0, high0, low1, high1, index_of(g),
                                            weight_of(g), taps, one0, one1);
            // The second group mostly shares the first's windows (see plan_groups).
            if (base[g + 1] != base[g]) {
                windows_at<ROWS>(in, base[g + 1], low0, high0, low1, high1);
            }
            group_sums<TAPS, ROWS, PER_TWO>(in, base[g + 1], low0, high0, low1, high1,
                                            index_of(g + 1), weight_of(g + 1), taps, two0, two1);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(first[g]) * 4;
            hn::Stream(to_bytes(one0, two0), D8(), out[0] + at);
            if constexpr (ROWS == 2) {
                hn::Stream(to_bytes(one1, two1), D8(), out[1] + at);
            }
        }
    }
    const V16 round = hn::Set(d16, ROUND);
    for (; g < groups; ++g) {
        V16 sum0, sum1;
        V32 low0, high0, low1, high1;
        windows_at<ROWS>(in, base[g], low0, high0, low1, high1);
        group_sums<TAPS, ROWS, PER_TWO>(in, base[g], low0, high0, low1, high1, index_of(g),
                                        weight_of(g), taps, sum0, sum1);
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(first[g]) * 4;
        hn::StoreU(
            hn::DemoteTo(half, hn::BitCast(DI16(), hn::ShiftRight<ROW_BITS>(hn::Add(sum0, round)))),
            half, out[0] + at);
        if constexpr (ROWS == 2) {
            hn::StoreU(
                hn::DemoteTo(half,
                             hn::BitCast(DI16(), hn::ShiftRight<ROW_BITS>(hn::Add(sum1, round)))),
                half, out[1] + at);
        }
    }
    for (int r = 0; r < ROWS; ++r) {
        across_plain(in[r], axis, weights, out_w, out[r], plan.covered);
    }
}

// Across the source's bytes, two taps an output: each pixel is one 32-bit lane, the window one
// vector of bytes, and one index table serves both taps.
//
// The picked bytes are widened into the high byte of 16-bit lanes (see WIDEN_BY_INTERLEAVE):
// interleaved with zeros, the first two pixels of block b become block b of tap 0's vector
// (outputs 2b and 2b + 1), the last two block b of tap 1's, and the table places the pixels so;
// else the table's first half picks tap 0 and its second half tap 1, each widened in order.

void plan_across_first(const Axis& axis, const std::vector<std::uint16_t>& weights, int in_w,
                       int out_w, AcrossPlan& plan) {
    const int group = static_cast<int>(hn::Lanes(D16()) / 4);
    if (axis.taps != 2) {
        clear(plan);
        return;
    }
    plan_groups(axis, weights, in_w, out_w, 2 * group, 2, true, false, 1, plan,
                [group](int l, int) {
                    if (!WIDEN_BY_INTERLEAVE) {
                        return LaneSource{l % group, l / group, 1, 0};
                    }
                    const int block = l / 4;
                    const int within = l % 4;
                    return LaneSource{2 * block + within % 2, within / 2, 1, 0};
                });
}

void across_first(const std::uint8_t* row, const AcrossPlan& plan, const Axis& axis,
                  const std::vector<std::uint16_t>& weights, int out_w, std::uint16_t* out) {
    const D16 d16;
    const D8 d8;
    const D32 d32;
    const D8Half half;
    const std::size_t lanes32 = hn::Lanes(d32);
    const std::uint8_t* index = plan.index.data();
    const std::uint16_t* weight = plan.weight.data();
    const int groups = static_cast<int>(plan.first.size());
    const std::size_t step = 2 * group_weights();
    for (int g = 0; g < groups; ++g, index += lanes32, weight += step) {
        const V32 window =
            hn::BitCast(d32, hn::LoadU(d8, row + static_cast<std::ptrdiff_t>(plan.base[g]) * 4));
        const auto picked =
            hn::BitCast(d8, hn::TableLookupLanes(window, hn::IndicesFromVec(d32, index_at(index))));
        V16 tap0, tap1;
        if (WIDEN_BY_INTERLEAVE) {
            tap0 = hn::BitCast(d16, hn::InterleaveLower(d8, hn::Zero(d8), picked));
            tap1 = hn::BitCast(d16, hn::InterleaveUpper(d8, hn::Zero(d8), picked));
        } else {
            tap0 = hn::ShiftLeft<ROW_BITS>(hn::PromoteTo(d16, hn::LowerHalf(half, picked)));
            tap1 = hn::ShiftLeft<ROW_BITS>(hn::PromoteTo(d16, hn::UpperHalf(half, picked)));
        }
        hn::StoreU(hn::Add(hn::MulHigh(tap0, tap_weights(weight, 0)),
                           hn::MulHigh(tap1, tap_weights(weight, 1))),
                   d16, out + static_cast<std::ptrdiff_t>(plan.first[g]) * 4);
    }
    across_first_plain(row, axis, weights, out_w, out, plan.covered);
}

}  // namespace
#endif

}  // namespace orvalen::resize_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
