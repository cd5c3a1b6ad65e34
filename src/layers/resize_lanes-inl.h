// The lanes every pass of the resize's vector kernels shares: the tags, the 16-bit samples
// rounded back to bytes, and how bytes are widened.
//
// resize_simd.cpp includes this once for every instruction set (see hwy/foreach_target.h), so its
// guard flips with HWY_TARGET_TOGGLE instead of holding.
#if defined(ORVALEN_LAYERS_RESIZE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVALEN_LAYERS_RESIZE_LANES_INL_H_
#undef ORVALEN_LAYERS_RESIZE_LANES_INL_H_
#else
#define ORVALEN_LAYERS_RESIZE_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "layers/resize_kernels.hpp"

// Whether a vector has a size the compiler knows, so that it may fill arrays and structs: not on
// SVE, whose vectors have none even where their width is fixed.
#undef ORVALEN_RESIZE_SIZED_VECTORS
#if HWY_HAVE_SCALABLE || (HWY_TARGET & (HWY_SVE_256 | HWY_SVE2_128)) != 0
#define ORVALEN_RESIZE_SIZED_VECTORS 0
#else
#define ORVALEN_RESIZE_SIZED_VECTORS 1
#endif

HWY_BEFORE_NAMESPACE();
namespace orvalen::resize_detail::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR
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

}  // namespace
#endif

}  // namespace orvalen::resize_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
