#pragma once

#include <cstdint>
#include <vector>

#include "base/pixels.hpp"
#include "layers/resize_axis.hpp"

namespace orvalen {

// The instruction sets the resize can run on; all give the same bytes.
enum class Kernel { plain, sse2, avx2, avx512 };

// A part of the source to resize that need not lie on whole pixels (a crop on a smaller level of
// the plate): x, y, w, h in source pixels from the corner of `bounds`, the pixels that may be
// read.
struct SourceWindow {
    PixelRect bounds;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// The fastest kernel this processor runs.
Kernel best_kernel();
// Whether this processor runs the kernel.
bool runs_here(Kernel kernel);

// Smooth resize of 4-byte pixels, each byte filtered on its own: a triangle filter widened by the
// scale when shrinking (so every source pixel is averaged in), plain linear interpolation when
// enlarging. Separable, with fixed-point weights that sum exactly to one, so a flat colour stays
// exactly that colour. The object keeps its tables and scratch row between calls.
class Resizer {
  public:
    explicit Resizer(Kernel kernel = best_kernel()) : kernel_(kernel) {}

    // Resizes the crop of the source to fill the whole destination. The crop must lie inside the
    // source and have both sides at least 1.
    void resize(ConstPixelView source, PixelRect crop, PixelView destination);
    // The same for a window that need not lie on whole pixels.
    void resize(ConstPixelView source, const SourceWindow& window, PixelView destination);

  private:
    // Where both axes enlarge, the vertical one a lot (two taps an output on each): across
    // first, each source row once, then down. `origin` is the crop's first pixel, `in_w` its
    // width.
    void resize_across_first(const std::uint8_t* origin, int pitch, int in_w,
                             PixelView destination);

    Kernel kernel_;
    resize_detail::Axis horizontal_;
    resize_detail::Axis vertical_;
    std::vector<std::uint16_t> rows16_[2];  // vertically filtered rows of the crop
    std::vector<const std::uint8_t*> rows_;
    std::vector<std::uint16_t> horizontal16_;  // the weights in 16 bits
    std::vector<std::uint16_t> vertical16_;
    std::vector<std::uint16_t> spread_;  // horizontal weights laid out for the vector kernels
    std::vector<std::uint16_t> four_;    // the same for outputs of at most four taps
    std::vector<std::uint16_t> by_tap_;  // and for AVX-512, of at most two
};

}  // namespace orvalen
