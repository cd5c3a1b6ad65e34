// The resize's vector passes down: from the source's bytes into 16-bit rows (`down`), and, where
// both axes enlarge, from two 16-bit rows into bytes (`down_second`). The same code on every
// instruction set; where the vector's width changes the plan, `Lanes` chooses it.
//
// resize_simd.cpp includes this once for every instruction set (see hwy/foreach_target.h), so its
// guard flips with HWY_TARGET_TOGGLE instead of holding.
#if defined(ORVALEN_LAYERS_RESIZE_DOWN_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVALEN_LAYERS_RESIZE_DOWN_INL_H_
#undef ORVALEN_LAYERS_RESIZE_DOWN_INL_H_
#else
#define ORVALEN_LAYERS_RESIZE_DOWN_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "layers/resize_kernels.hpp"
#include "layers/resize_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvalen::resize_detail::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR
namespace {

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
#endif

}  // namespace orvalen::resize_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
