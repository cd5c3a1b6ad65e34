#include "layers/resize_kernels.hpp"

#if ORVALEN_RESIZE_X86

namespace orvalen::resize_detail {
namespace {

// AVX2 paths, compiled for AVX2 alone and chosen at run time.

// TAPS is the number of taps when it is small enough to unroll, 0 otherwise.
template <int TAPS>
__attribute__((target("avx2"))) void vertical_avx2(const std::uint8_t* const* rows,
                                                   const std::uint16_t* weight, int taps, int bytes,
                                                   std::uint16_t* out) {
    const int count = TAPS != 0 ? TAPS : taps;
    const __m256i odd_mask = _mm256_set1_epi16(static_cast<short>(0xff00));
    // Unrolled, the weights stay in registers for the whole row.
    __m256i fixed[TAPS != 0 ? TAPS : 1];
    for (int k = 0; k < TAPS; ++k) {
        fixed[k] = _mm256_set1_epi16(static_cast<short>(weight[k]));
    }
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
        for (int k = 0; k < count; ++k) {
            const __m256i w =
                TAPS != 0 ? fixed[k] : _mm256_set1_epi16(static_cast<short>(weight[k]));
            const __m256i bytes32 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            even = _mm256_add_epi16(even, _mm256_mulhi_epu16(_mm256_slli_epi16(bytes32, 8), w));
            odd = _mm256_add_epi16(odd, _mm256_mulhi_epu16(_mm256_and_si256(bytes32, odd_mask), w));
        }
        // The interleaves work within 128-bit lanes; the permutes put the halves back in order.
        const __m256i low = _mm256_unpacklo_epi16(even, odd);
        const __m256i high = _mm256_unpackhi_epi16(even, odd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    vertical_plain(rows, weight, taps, bytes, out, i);
}

// Two pixels' samples from a, in the low lane, and two from b, in the high lane.
__attribute__((target("avx2"))) inline __m256i two_pixels(const std::uint16_t* a,
                                                          const std::uint16_t* b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}

// Four output pixels at a time: outputs x and x + 1 share one register (a 128-bit lane each),
// x + 2 and x + 3 another. PAIRS is the number of tap pairs when small enough to unroll.
template <int PAIRS>
__attribute__((target("avx2"))) void horizontal_avx2(const std::uint16_t* row, const Axis& axis,
                                                     const std::vector<std::uint16_t>& spread,
                                                     int out_w, std::uint8_t* out) {
    const int pair_count = PAIRS != 0 ? PAIRS : (axis.taps + 1) / 2;
    const __m256i round = _mm256_set1_epi16(1 << (ROW_BITS - 1));
    const __m256i order = _mm256_setr_epi32(0, 4, 2, 6, 0, 0, 0, 0);
    int x = 0;
    for (; x + 4 <= out_w; x += 4) {
        const std::uint16_t* first0 = row + axis.start[x] * 4;
        const std::uint16_t* first1 = row + axis.start[x + 1] * 4;
        const std::uint16_t* first2 = row + axis.start[x + 2] * 4;
        const std::uint16_t* first3 = row + axis.start[x + 3] * 4;
        const std::uint16_t* weight01 = &spread[spread_index(x, 0, pair_count)];
        const std::uint16_t* weight23 = &spread[spread_index(x + 2, 0, pair_count)];
        __m256i sum01 = _mm256_setzero_si256(), sum23 = _mm256_setzero_si256();
        for (int k = 0; k < pair_count; ++k) {
            const __m256i w01 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight01 + k * 16));
            const __m256i w23 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight23 + k * 16));
            sum01 = _mm256_add_epi16(
                sum01, _mm256_mulhi_epu16(two_pixels(first0 + k * 8, first1 + k * 8), w01));
            sum23 = _mm256_add_epi16(
                sum23, _mm256_mulhi_epu16(two_pixels(first2 + k * 8, first3 + k * 8), w23));
        }
        sum01 = _mm256_add_epi16(sum01, _mm256_srli_si256(sum01, 8));
        sum23 = _mm256_add_epi16(sum23, _mm256_srli_si256(sum23, 8));
        sum01 = _mm256_srli_epi16(_mm256_add_epi16(sum01, round), ROW_BITS);
        sum23 = _mm256_srli_epi16(_mm256_add_epi16(sum23, round), ROW_BITS);
        // Bytes of x, x + 2 in lane 0 and x + 1, x + 3 in lane 1; the permute puts them in order.
        const __m256i bytes = _mm256_packus_epi16(sum01, sum23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order)));
    }
    horizontal_sse2(row, axis, spread, out_w, out, x);
}

}  // namespace

void vertical_avx2_any(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps,
                       int bytes, std::uint16_t* out) {
    with_unrolled<2, 5>(taps, [&](auto unrolled) {
        vertical_avx2<decltype(unrolled)::value>(rows, weight, taps, bytes, out);
    });
}

void horizontal_avx2_any(const std::uint16_t* row, const Axis& axis,
                         const std::vector<std::uint16_t>& spread, int out_w, std::uint8_t* out) {
    with_unrolled<1, 3>((axis.taps + 1) / 2, [&](auto unrolled) {
        horizontal_avx2<decltype(unrolled)::value>(row, axis, spread, out_w, out);
    });
}

}  // namespace orvalen::resize_detail

#endif
