#pragma once

// The resize's weight tables, shared by its public class and its inner loops.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace orvalen::resize_detail {

// The tables and rows the kernels load whole vectors from begin on a cache line, so that no load
// of a vector of 64 bytes (AVX-512's) is split across two lines.
inline constexpr std::size_t LINE_BYTES = 64;

template <typename T>
struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <typename U>
    LineAllocator(const LineAllocator<U>&) {}
    T* allocate(std::size_t count) {
        return static_cast<T*>(::operator new (count * sizeof(T), std::align_val_t{LINE_BYTES}));
    }
    void deallocate(T* at, std::size_t) { ::operator delete (at, std::align_val_t{LINE_BYTES}); }
    friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
};

template <typename T>
using LineVector = std::vector<T, LineAllocator<T>>;

inline constexpr int WEIGHT_BITS = 14;
inline constexpr int WEIGHT_ONE = 1 << WEIGHT_BITS;

// Weights of one axis, the same for every kernel: output i reads `taps` consecutive inputs from
// start[i], weighted by weight[i * taps + k] (summing to WEIGHT_ONE).
struct Axis {
    int taps = 0;
    std::vector<int> start;
    std::vector<std::int16_t> weight;
};

// The triangle filter's weights for `out` outputs over a window that starts at input `first` (a
// fraction allowed) and spans `length` inputs, of which inputs 0 to in - 1 may be read.
void build_axis(Axis& axis, double first, double length, int in, int out);

}  // namespace orvalen::resize_detail
