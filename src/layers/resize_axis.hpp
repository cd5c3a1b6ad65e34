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

// The triangle filter's weights for `in` inputs to `out` outputs.
void build_axis(Axis& axis, int in, int out);

}  // namespace orvalen::resize_detail
