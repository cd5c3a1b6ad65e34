#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvalen::testing {

// The smooth resize as its definition says, in double precision, without fixed-point weights
// or rounded rows. Output o of `out` is centred on input start + (o + 0.5) x scale - 0.5, where
// scale is length / out, and weighs the inputs by a triangle of half-width max(scale, 1),
// normalised over the inputs that exist: `count` of them, from input `first`.
inline std::vector<double> triangle_weights(double start, double length, int first, int count,
                                            int o, int out) {
    const double scale = length / out;
    const double radius = std::max(scale, 1.0);
    const double centre = start - first + (o + 0.5) * scale - 0.5;
    std::vector<double> weights(count, 0.0);
    double total = 0;
    for (int k = 0; k < count; ++k) {
        weights[k] = std::max(0.0, 1.0 - std::abs(k - centre) / radius);
        total += weights[k];
    }
    for (double& weight : weights) {
        weight /= total;
    }
    return weights;
}

// Output pixel (i, j) of the window (x, y, length_x, length_y) resized to w x h, where
// `input(a, b)` is the value at input (a, b) and the inputs that exist are the whole pixels the
// window touches, up to width x height.
template <typename Input>
double filtered_value(const Input& input, int width, int height, double x, double y,
                      double length_x, double length_y, int w, int h, int i, int j) {
    const int left = static_cast<int>(std::floor(x));
    const int top = static_cast<int>(std::floor(y));
    const int right = std::min(width, static_cast<int>(std::ceil(x + length_x)));
    const int bottom = std::min(height, static_cast<int>(std::ceil(y + length_y)));
    const std::vector<double> wx = triangle_weights(x, length_x, left, right - left, i, w);
    const std::vector<double> wy = triangle_weights(y, length_y, top, bottom - top, j, h);
    double sum = 0;
    for (int b = 0; b < bottom - top; ++b) {
        for (int a = 0; a < right - left; ++a) {
            if (wx[a] > 0 && wy[b] > 0) {
                sum += wx[a] * wy[b] * input(left + a, top + b);
            }
        }
    }
    return sum;
}

}  // namespace orvalen::testing
