#pragma once

// The resize's weight tables, shared by its public class and its inner loops.
#include <cstdint>
#include <vector>

namespace orvalen::resize_detail {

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
