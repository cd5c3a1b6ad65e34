// The pick of lanes out of two vectors, which the pass across takes its pixels with: the one
// operation written per instruction set and per Highway version. From Highway 1.0.5 on it is
// Highway's own (one instruction on AVX-512, SVE2 and NEON); Highway 1.0.3 (Debian 12's) lacks
// it, so there it is AVX-512's one instruction written out, and two lookups and a select on
// every other target.
//
// resize_simd.cpp includes this once for every instruction set (see hwy/foreach_target.h), so its
// guard flips with HWY_TARGET_TOGGLE instead of holding.
#if defined(ORVALEN_LAYERS_RESIZE_TWO_TABLES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVALEN_LAYERS_RESIZE_TWO_TABLES_INL_H_
#undef ORVALEN_LAYERS_RESIZE_TWO_TABLES_INL_H_
#else
#define ORVALEN_LAYERS_RESIZE_TWO_TABLES_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "layers/resize_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvalen::resize_detail::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR
namespace {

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

}  // namespace
#endif

}  // namespace orvalen::resize_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
