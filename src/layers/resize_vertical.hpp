#pragma once

// The vertical pass's vector loops, written once for any register width. A kernel's file
// includes this header where its instruction set is the compiler's target, then describes its
// registers in a small struct (`Lanes` below) and calls the loops, also under that target, so
// each file gets a copy built for its instruction set alone:
//
//     #pragma GCC push_options
//     #pragma GCC target("avx2")
//     #include "layers/resize_vertical.hpp"
//     #pragma GCC pop_options
//     ...
//     #pragma GCC push_options
//     #pragma GCC target("avx2")
//     struct Avx2Lanes { ... };
//     void vertical_avx2_any(...) { vertical_any<Avx2Lanes>(...); }
//     #pragma GCC pop_options
//
// The header includes only resize_kernels.hpp, which the kernel's file includes first, before
// the target changes, so no library code is built for the target.
//
// `Lanes` has a register type `Register` of `BYTES` bytes and these operations on 16-bit lanes:
// zero(), broadcast(weight), load(bytes), even(r) (each even byte moved to the high byte of its
// lane), odd(r) (each odd byte kept in the high byte, the even one cleared), multiply_high(a, b),
// add(a, b), and store(out, even, odd), which writes the BYTES values in their bytes' order.

#include "layers/resize_kernels.hpp"

#if ORVALEN_RESIZE_X86

namespace orvalen::resize_detail {

// The taps a loop holds weights for: TAPS when the count is unrolled, else any count up to 64.
template <int TAPS>
inline constexpr int MOST_TAPS = TAPS != 0 ? TAPS : 64;

// Bytes i onwards of each output row; output r reads `count` rows from rows[r * SHIFT] on. The
// rows two outputs share are read again for the second, from the first level of the cache.
template <typename Lanes, int TAPS, int OUTPUTS, int SHIFT>
inline void vertical_chunk(const std::uint8_t* const* rows, int count,
                           const typename Lanes::Register (&weights)[OUTPUTS][MOST_TAPS<TAPS>],
                           int i, std::uint16_t* const (&out)[OUTPUTS]) {
    using Register = typename Lanes::Register;
    if constexpr (TAPS != 0) {
        count = TAPS;  // so the loops unroll
    }
    for (int r = 0; r < OUTPUTS; ++r) {
        Register even = Lanes::zero(), odd = Lanes::zero();
        for (int k = 0; k < count; ++k) {
            const Register bytes = Lanes::load(rows[r * SHIFT + k] + i);
            even = Lanes::add(even, Lanes::multiply_high(Lanes::even(bytes), weights[r][k]));
            odd = Lanes::add(odd, Lanes::multiply_high(Lanes::odd(bytes), weights[r][k]));
        }
        Lanes::store(out[r] + i, even, odd);
    }
}

// OUTPUTS output rows (one or two) of `bytes` bytes each, the second beginning SHIFT source rows
// below the first, so the two share the rows between; output r is weighed by weight[r]. TAPS is
// the count of taps when it is unrolled, else 0 and the count is `taps`. `ahead` are rows to
// fetch into the cache meanwhile, a line a step.
template <typename Lanes, int TAPS, int OUTPUTS, int SHIFT, int AHEAD>
void vertical_rows(const std::uint8_t* const* rows, int taps,
                   const std::uint16_t* const (&weight)[OUTPUTS], int bytes,
                   std::uint16_t* const (&out)[OUTPUTS],
                   const std::uint8_t* const (&ahead)[AHEAD]) {
    constexpr int LINE = 64;
    static_assert(LINE % Lanes::BYTES == 0);
    const int count = TAPS != 0 ? TAPS : taps;
    if (count > MOST_TAPS<TAPS>) {
        for (int r = 0; r < OUTPUTS; ++r) {
            vertical_plain(rows + r * SHIFT, weight[r], count, bytes, out[r], 0);
        }
        return;
    }
    // Kept in registers, or at least apart from the rows being written, for the whole row.
    typename Lanes::Register weights[OUTPUTS][MOST_TAPS<TAPS>];
    for (int r = 0; r < OUTPUTS; ++r) {
        for (int k = 0; k < count; ++k) {
            weights[r][k] = Lanes::broadcast(weight[r][k]);
        }
    }
    const auto chunk = [&](int i) {
        vertical_chunk<Lanes, TAPS, OUTPUTS, SHIFT>(rows, count, weights, i, out);
    };
    int i = 0;
    for (; i + LINE <= bytes; i += LINE) {
        for (const std::uint8_t* next : ahead) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
        }
        for (int part = 0; part < LINE; part += Lanes::BYTES) {
            chunk(i + part);
        }
    }
    for (; i + Lanes::BYTES <= bytes; i += Lanes::BYTES) {
        chunk(i);
    }
    if (i < bytes && bytes >= Lanes::BYTES) {
        // The last bytes again, overlapping what is done: the same values, written twice.
        chunk(bytes - Lanes::BYTES);
    } else {
        for (int r = 0; r < OUTPUTS; ++r) {
            vertical_plain(rows + r * SHIFT, weight[r], count, bytes, out[r], i);
        }
    }
}

template <typename Lanes>
void vertical_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps, int bytes,
                  std::uint16_t* out, const Ahead& ahead) {
    with_unrolled<2, 5>(taps, [&](auto unrolled) {
        vertical_rows<Lanes, decltype(unrolled)::value, 1, 0>(rows, taps, {weight}, bytes, {out},
                                                              ahead.rows);
    });
}

template <typename Lanes>
bool vertical_pair_any(const VerticalPair& pair, int taps, int bytes) {
    bool done = false;
    with_unrolled<2, 4>(taps, [&](auto unrolled) {
        constexpr int TAPS = decltype(unrolled)::value;
        if constexpr (TAPS != 0) {
            with_unrolled<0, 2>(pair.shift, [&](auto shifted) {
                constexpr int SHIFT = decltype(shifted)::value;
                // with_unrolled hands 0 for a count past its range as well as for 0 itself.
                if (SHIFT == pair.shift) {
                    vertical_rows<Lanes, TAPS, 2, SHIFT>(pair.rows, taps,
                                                         {pair.weight[0], pair.weight[1]}, bytes,
                                                         {pair.out[0], pair.out[1]}, pair.ahead);
                    done = true;
                }
            });
        }
    });
    return done;
}

}  // namespace orvalen::resize_detail

#endif
