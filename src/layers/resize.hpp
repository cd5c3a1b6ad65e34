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
// exactly that colour. The object keeps its tables and scratch rows between calls, and builds an
// axis's weights again only when its geometry changes.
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

    // The geometry an axis's weights were built for: as build_axis takes it.
    struct AxisKey {
        double first = 0;
        double length = 0;
        int in = 0;
        int out = 0;  // 0 while the axis holds no weights
        bool operator==(const AxisKey&) const = default;
    };
    // Which layout of the horizontal weights the vector kernels' tables hold.
    enum class Layout { none, by_tap, four, spread, quads, pairs };

    // Builds an axis and its 16-bit weights, unless they were last built for the same geometry;
    // true when it built them.
    static bool rebuild(resize_detail::Axis& axis, std::vector<std::uint16_t>& sixteen,
                        AxisKey& built, const AxisKey& wanted);
    // Lays the horizontal weights out in `table` as `at` places them, unless it holds them so.
    template <typename At>
    void lay_out(Layout layout, std::vector<std::uint16_t>& table, std::size_t size, int outputs,
                 const At& at);
    // The layout the AVX-512 passes across read, for `dst_w` outputs.
    void lay_out_by_tap(int dst_w);

    Kernel kernel_;
    resize_detail::Axis horizontal_;
    resize_detail::Axis vertical_;
    AxisKey horizontal_key_;
    AxisKey vertical_key_;
    Layout layout_ = Layout::none;
    int avx512_eights_ = 0;                 // what avx512_group says of the horizontal axis
    std::vector<std::uint16_t> rows16_[2];  // vertically filtered rows of the crop
    std::vector<const std::uint8_t*> rows_;
    std::vector<std::uint16_t> horizontal16_;  // the weights in 16 bits
    std::vector<std::uint16_t> vertical16_;
    std::vector<std::uint16_t> spread_;  // horizontal weights laid out for the vector kernels
    std::vector<std::uint16_t> four_;    // the same for outputs of at most four taps
    std::vector<std::uint16_t> by_tap_;  // for AVX-512, and for the order across first
};

}  // namespace orvalen
