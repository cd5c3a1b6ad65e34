// The resize's vector kernels, written once on Highway. foreach_target.h compiles this file again
// for every instruction set Highway builds (on x86 SSSE3, SSE4, AVX2, AVX-512 and AVX-512 with
// VBMI; on arm64 NEON, SVE and SVE2; and its portable EMU128 anywhere), and the best one the
// processor runs is chosen when the kernels are first asked for. Every target uses the same
// 16-bit fixed-point arithmetic as the plain loops, so all give the same bytes.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "layers/resize_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <string_view>
#include <vector>

#include "layers/resize_kernels.hpp"

HWY_BEFORE_NAMESPACE();
namespace orvalen::resize_detail::HWY_NAMESPACE {

#if HWY_TARGET == HWY_SCALAR

// Highway's fallback where its portable EMU128 is not built (GCC before 12.3) holds one lane a
// vector and lacks the lookups and interleaves below: there the plain loops are the kernels.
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

namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<std::uint16_t>;
using DI16 = hn::RebindToSigned<D16>;
using D8 = hn::Repartition<std::uint8_t, D16>;  // as many bytes as a vector holds
using D8Half = hn::Half<D8>;                    // one byte a 16-bit lane
using D32 = hn::Repartition<std::uint32_t, D16>;
using V16 = hn::Vec<D16>;
using V32 = hn::Vec<D32>;

constexpr std::uint16_t ROUND = 1 << (ROW_BITS - 1);

// Whether `out` lies on a whole vector of bytes, so that a streaming store may write there.
bool aligned(const void* out) {
    return reinterpret_cast<std::uintptr_t>(out) % hn::Lanes(D8()) == 0;
}

// The 16-bit samples, rounded to bytes (they fit one already), `low` before `high`: the high
// byte of each rounded sample, the odd bytes of both vectors in order (one lookup across two
// vectors on AVX-512 with VBMI, else a shift, a pack and a permute).
hn::Vec<D8> to_bytes(V16 low, V16 high) {
    const D8 d8;
    const V16 round = hn::Set(D16(), ROUND);
    return hn::ConcatOdd(d8, hn::BitCast(d8, hn::Add(high, round)),
                         hn::BitCast(d8, hn::Add(low, round)));
}

// Where vectors have a size the compiler knows, an interleave is one instruction within each
// block of 16 bytes, and bytes are widened into the high byte of 16-bit lanes by interleaving
// them with zeros, which leaves them in order within each block. On SVE, whose interleaves
// within blocks take three instructions, they are widened in order or shifted instead.
constexpr bool WIDEN_BY_INTERLEAVE = !HWY_HAVE_SCALABLE;

// ---- down, from the source's bytes into 16-bit rows ----

// Where a vector is one or two blocks of 16 bytes, a row's bytes are widened from one load of a
// vector, and the sums put in order once at the end; on wider vectors that order costs more than
// widening each half of the load in order. Interleaved with zeros (WIDEN_BY_INTERLEAVE), the
// two vectors hold the first and the second half of each block's bytes; else the even bytes and
// the odd ones.
bool split_down() {
    return hn::Lanes(D16()) <= 16;
}

// The sums of the two widened vectors of a split load, `low` and `high`, become the first and
// the second half of the samples in order. With two blocks, a concatenation of their halves
// puts them in order; the even and odd samples are first interleaved, which works within blocks.
HWY_INLINE void in_order(V16& low, V16& high) {
    const D16 d16;
    if (!WIDEN_BY_INTERLEAVE) {
        const V16 even = low;
        low = hn::InterleaveLower(d16, even, high);
        high = hn::InterleaveUpper(d16, even, high);
    }
    if (hn::Lanes(d16) == 16) {
        const V16 first = low;
        low = hn::ConcatLowerLower(d16, high, first);
        high = hn::ConcatUpperUpper(d16, high, first);
    }
}

// The taps a loop holds weights for: TAPS when the count is unrolled, else any count up to 64.
template <int TAPS>
constexpr int MOST_TAPS = TAPS != 0 ? TAPS : 64;

// Bytes i onwards, a vector of them, of each output row. Each source row is read once for both
// outputs, its bytes widened to 16-bit lanes (each in the high byte of its lane) in their order,
// so the rows need no shuffles to be stored.
template <int TAPS, int OUTPUTS, int SHIFT>
HWY_INLINE void down_chunk(const std::uint8_t* const* rows, int count,
                           const std::uint16_t (&weight)[OUTPUTS][MOST_TAPS<TAPS>], int i,
                           std::uint16_t* const (&out)[OUTPUTS]) {
    const bool split = split_down();
    const D16 d16;
    const D8Half half;
    if constexpr (TAPS != 0) {
        count = TAPS;  // so the loops unroll
    }
    const std::size_t lanes = hn::Lanes(d16);
    V16 low0 = hn::Zero(d16);
    V16 high0 = hn::Zero(d16);
    V16 low1 = hn::Zero(d16);
    V16 high1 = hn::Zero(d16);
    // Row j widened: `low` the first half of its vector of bytes, `high` the second.
    const auto widened = [&](int j, bool odd) {
        if (split && WIDEN_BY_INTERLEAVE) {
            const D8 d8;
            const auto bytes = hn::LoadU(d8, rows[j] + i);
            return hn::BitCast(d16, odd ? hn::InterleaveUpper(d8, hn::Zero(d8), bytes)
                                        : hn::InterleaveLower(d8, hn::Zero(d8), bytes));
        }
        if (split) {
            const V16 bytes = hn::BitCast(d16, hn::LoadU(D8(), rows[j] + i));
            return odd ? hn::And(bytes, hn::Set(d16, 0xff00)) : hn::ShiftLeft<ROW_BITS>(bytes);
        }
        const std::uint8_t* at = rows[j] + i + (odd ? lanes : 0);
        return hn::ShiftLeft<ROW_BITS>(hn::PromoteTo(d16, hn::LoadU(half, at)));
    };
    for (int j = 0; j < count; ++j) {
        const V16 low = widened(j, false);
        const V16 high = widened(j, true);
        const V16 w = hn::Set(d16, weight[0][j]);
        low0 = hn::Add(low0, hn::MulHigh(low, w));
        high0 = hn::Add(high0, hn::MulHigh(high, w));
        if constexpr (OUTPUTS == 2) {
            if (j >= SHIFT) {
                const V16 w1 = hn::Set(d16, weight[1][j - SHIFT]);
                low1 = hn::Add(low1, hn::MulHigh(low, w1));
                high1 = hn::Add(high1, hn::MulHigh(high, w1));
            }
        }
    }
    if constexpr (OUTPUTS == 2) {
        // The rows below the first output's, which only the second reads.
        for (int j = count; j < count + SHIFT; ++j) {
            const V16 w1 = hn::Set(d16, weight[1][j - SHIFT]);
            low1 = hn::Add(low1, hn::MulHigh(widened(j, false), w1));
            high1 = hn::Add(high1, hn::MulHigh(widened(j, true), w1));
        }
    }
    if (split) {
        in_order(low0, high0);
        if constexpr (OUTPUTS == 2) {
            in_order(low1, high1);
        }
    }
    hn::StoreU(low0, d16, out[0] + i);
    hn::StoreU(high0, d16, out[0] + i + lanes);
    if constexpr (OUTPUTS == 2) {
        hn::StoreU(low1, d16, out[1] + i);
        hn::StoreU(high1, d16, out[1] + i + lanes);
    }
}

template <int TAPS, int OUTPUTS, int SHIFT>
void down_rows(const DownJob& job) {
    const int count = TAPS != 0 ? TAPS : job.taps;
    if (count > MOST_TAPS<TAPS>) {
        for (int r = 0; r < OUTPUTS; ++r) {
            down_plain(job.rows + r * SHIFT, job.weight[r], count, job.bytes, job.out[r], 0);
        }
        return;
    }
    // In locals, apart from the rows being written, so the weights stay in registers.
    std::uint16_t weight[OUTPUTS][MOST_TAPS<TAPS>];
    const std::uint8_t* rows[MOST_TAPS<TAPS> + 2];
    std::uint16_t* out[OUTPUTS];
    for (int r = 0; r < OUTPUTS; ++r) {
        out[r] = job.out[r];
        for (int k = 0; k < count; ++k) {
            weight[r][k] = job.weight[r][k];
        }
    }
    for (int j = 0; j < count + (OUTPUTS - 1) * SHIFT; ++j) {
        rows[j] = job.rows[j];
    }
    const int step = static_cast<int>(hn::Lanes(D8()));
    // The rows ahead are fetched a cache line a step.
    const int line = std::max(64, step);
    const int bytes = job.bytes;
    int i = 0;
    for (; i + line <= bytes; i += line) {
        for (int a = 0; a < job.ahead_count; ++a) {
            hwy::Prefetch(job.ahead[a] + i);
        }
        for (int part = 0; part < line; part += step) {
            down_chunk<TAPS, OUTPUTS, SHIFT>(rows, count, weight, i + part, out);
        }
    }
    for (; i + step <= bytes; i += step) {
        down_chunk<TAPS, OUTPUTS, SHIFT>(rows, count, weight, i, out);
    }
    if (i < bytes && bytes >= step) {
        // The last bytes again, overlapping what is done: the same values, written twice.
        down_chunk<TAPS, OUTPUTS, SHIFT>(rows, count, weight, bytes - step, out);
    } else {
        for (int r = 0; r < OUTPUTS; ++r) {
            down_plain(rows + r * SHIFT, weight[r], count, bytes, out[r], i);
        }
    }
}

void down(const DownJob& job) {
    bool done = false;
    if (job.outputs == 2) {
        with_unrolled<2, 4>(job.taps, [&](auto unrolled) {
            constexpr int TAPS = decltype(unrolled)::value;
            if constexpr (TAPS != 0) {
                with_unrolled<0, 2>(job.shift, [&](auto shifted) {
                    constexpr int SHIFT = decltype(shifted)::value;
                    // with_unrolled hands 0 for a count past its range as well as for 0 itself.
                    if (SHIFT == job.shift) {
                        down_rows<TAPS, 2, SHIFT>(job);
                        done = true;
                    }
                });
            }
        });
    }
    for (int r = 0; r < job.outputs && !done; ++r) {
        DownJob one = job;
        one.outputs = 1;
        one.rows = job.rows + r * job.shift;
        one.weight[0] = job.weight[r];
        one.out[0] = job.out[r];
        with_unrolled<2, 5>(
            job.taps, [&](auto unrolled) { down_rows<decltype(unrolled)::value, 1, 0>(one); });
    }
}

// ---- across ----

// The lanes of `low` then `high` that `index` names (0 up to twice the lanes), lane by lane.
HWY_INLINE V32 two_tables(V32 low, V32 high, V32 index) {
#if HWY_MAJOR > 1 || HWY_MINOR > 0 || HWY_PATCH >= 5
    // Highway's own operation since 1.0.5: one instruction on AVX-512, SVE2 and NEON.
    return hn::TwoTablesLookupLanes(D32(), low, high, hn::IndicesFromVec(D32(), index));
#elif HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // One instruction on AVX-512, which Highway 1.0.3 (Debian 12's) does not offer as an
    // operation of its own.
    return V32{_mm512_permutex2var_epi32(low.raw, index.raw, high.raw)};
#else
    const D32 d32;
    const std::size_t lanes = hn::Lanes(d32);
    const V32 count = hn::Set(d32, static_cast<std::uint32_t>(lanes));
    const auto from_low = hn::Lt(index, count);
    if ((lanes & (lanes - 1)) == 0) {
        const auto wrapped = hn::IndicesFromVec(
            d32, hn::And(index, hn::Set(d32, static_cast<std::uint32_t>(lanes - 1))));
        return hn::IfThenElse(from_low, hn::TableLookupLanes(low, wrapped),
                              hn::TableLookupLanes(high, wrapped));
    }
    const auto in_low = hn::IndicesFromVec(d32, hn::Min(index, hn::Sub(count, hn::Set(d32, 1))));
    const auto in_high = hn::IndicesFromVec(d32, hn::Sub(hn::Max(index, count), count));
    return hn::IfThenElse(from_low, hn::TableLookupLanes(low, in_low),
                          hn::TableLookupLanes(high, in_high));
#endif
}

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

#if HWY_TARGET == HWY_AVX2
// Where a vector holds four pixels of 16-bit samples (AVX2), a window of eight pixels is two
// vectors, so each tap of a group costs two lookups and a select, and a shrink of three or four
// taps fits only two or three outputs of a group in it. There each output loads its own pixels
// instead, weighed lane by lane (each tap's weight in its pixel's four lanes): two taps are half
// a vector, four (or three and a pixel under weight zero) a whole one, and the sums of four
// outputs are gathered into one vector by interleaves. (SVE's vectors of that size have no size
// the compiler knows, so they cannot fill the arrays this needs: the block is AVX2's alone.)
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
#endif

// Across the 16-bit rows: each pixel is two 32-bit lanes, the window two vectors, and the index
// table holds tap 0's lanes.
void plan_across(const Axis& axis, const std::vector<std::uint16_t>& weights, int in_w, int out_w,
                 AcrossPlan& plan) {
#if HWY_TARGET == HWY_AVX2
    if (axis.taps <= 4) {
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

void across(const AcrossRows& rows, const AcrossPlan& plan, const Axis& axis,
            const std::vector<std::uint16_t>& weights, int out_w) {
#if HWY_TARGET == HWY_AVX2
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
#endif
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

// Down from two 16-bit rows into bytes, streamed where the row lies on whole vectors.
void down_second(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight, int samples,
                 std::uint8_t* out) {
    const D16 d16;
    const D8 d8;
    const int lanes = static_cast<int>(hn::Lanes(d16));
    const V16 first = hn::Set(d16, weight[0]);
    const V16 second = hn::Set(d16, weight[1]);
    const std::uint16_t* const top = rows[0];
    const std::uint16_t* const bottom = rows[1];
    const auto weighed_at = [&](int i) {
        return hn::Add(hn::MulHigh(hn::LoadU(d16, top + i), first),
                       hn::MulHigh(hn::LoadU(d16, bottom + i), second));
    };
    int i = 0;
    if (aligned(out)) {
        for (; i + 2 * lanes <= samples; i += 2 * lanes) {
            hn::Stream(to_bytes(weighed_at(i), weighed_at(i + lanes)), d8, out + i);
        }
    } else {
        for (; i + 2 * lanes <= samples; i += 2 * lanes) {
            hn::StoreU(to_bytes(weighed_at(i), weighed_at(i + lanes)), d8, out + i);
        }
    }
    down_second_plain(rows, weight, samples, out, i);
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
