#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace orvalen {

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PixelRect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PixelRect& rect) {
    return out << "(" << rect.x << ", " << rect.y << ", " << rect.w << ", " << rect.h << ")";
}

// The instruction sets the resize can run on; all give the same bytes.
enum class Kernel { plain, sse2, avx2 };

// The fastest kernel this processor runs.
Kernel best_kernel();

// Smooth resize of 4-byte pixels, each byte filtered on its own: a triangle filter widened by the
// scale when shrinking (so every source pixel is averaged in), plain linear interpolation when
// enlarging. Separable, with fixed-point weights that sum exactly to one, so a flat colour stays
// exactly that colour. The object keeps its tables and scratch row between calls.
class Resizer {
  public:
    explicit Resizer(Kernel kernel = best_kernel()) : kernel_(kernel) {}

    // Resizes the crop of the source (pixels, bytes per row) to fill dst_w x dst_h pixels of the
    // destination. The crop must lie inside the source and have both sides at least 1. When
    // `copy` is given, each finished row is also copied there.
    void resize(const std::uint8_t* src, int src_pitch, PixelRect crop, std::uint8_t* dst,
                int dst_pitch, int dst_w, int dst_h, std::uint8_t* copy = nullptr,
                int copy_pitch = 0);

    // Weights of one axis, the same for every kernel: output i reads TAPS consecutive inputs
    // from start[i], weighted by weight[i * taps + k] (summing to WEIGHT_ONE).
    struct Axis {
        int taps = 0;
        std::vector<int> start;
        std::vector<std::int16_t> weight;
    };
    static constexpr int WEIGHT_BITS = 14;
    static constexpr int WEIGHT_ONE = 1 << WEIGHT_BITS;
    static void build_axis(Axis& axis, int in, int out);

  private:
    Kernel kernel_;
    Axis horizontal_;
    Axis vertical_;
    std::vector<std::uint16_t> row_;  // one vertically filtered row of the crop
    std::vector<const std::uint8_t*> rows_;
    std::vector<std::uint16_t> horizontal16_;  // the weights in 16 bits
    std::vector<std::uint16_t> vertical16_;
    std::vector<std::uint16_t> spread_;  // horizontal weights laid out for the vector kernels
};

}  // namespace orvalen
