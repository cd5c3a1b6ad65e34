#pragma once

#include <cstdint>
#include <vector>

#include "base/pixels.hpp"
#include "layers/resize_axis.hpp"
#include "layers/resize_kernels.hpp"

namespace orvalen {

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

// The kernels of the best instruction set this processor runs among those the build holds, as
// Highway's dispatch picks it (hwy::DisableTargets and hwy::SetSupportedTargetsForTest restrict
// its choice before the first call).
const resize_detail::Kernels& vector_kernels();
// Kernels of plain C++, the bytes every vector kernel must give.
const resize_detail::Kernels& plain_kernels();
// The vector kernels of every instruction set built that this processor runs.
std::vector<const resize_detail::Kernels*> every_vector_kernels();
// The instruction set the kernels are built for ("AVX2", "NEON", "plain" ...).
const char* kernels_name(const resize_detail::Kernels& kernels);

// Smooth resize of 4-byte pixels, each byte filtered on its own: a triangle filter widened by the
// scale when shrinking (so every source pixel is averaged in), plain linear interpolation when
// enlarging. Separable, with fixed-point weights that sum exactly to one, so a flat colour stays
// exactly that colour. The object keeps its tables and scratch rows between calls, and builds an
// axis's weights again only when its geometry changes.
class Resizer {
  public:
    explicit Resizer(const resize_detail::Kernels& kernels = vector_kernels())
        : kernels_(&kernels) {}

    // Resizes the crop of the source to fill the whole destination. The crop must lie inside the
    // source and have both sides at least 1.
    void resize(ConstPixelView source, PixelRect crop, PixelView destination);
    // The same for a window that need not lie on whole pixels.
    void resize(ConstPixelView source, const SourceWindow& window, PixelView destination);

  private:
    // Where both axes enlarge, the vertical one a lot (two taps an output on each): across
    // first, each source row once, then down. `origin` is the crop's first pixel.
    void resize_across_first(const std::uint8_t* origin, int pitch, PixelView destination);

    // The geometry an axis's weights were built for: as build_axis takes it.
    struct AxisKey {
        double first = 0;
        double length = 0;
        int in = 0;
        int out = 0;  // 0 while the axis holds no weights
        bool operator==(const AxisKey&) const = default;
    };
    // Which pass across the plan is laid out for.
    enum class Plan { none, across, across_first };

    // Builds an axis and its 16-bit weights, unless they were last built for the same geometry;
    // true when it built them.
    static bool rebuild(resize_detail::Axis& axis, std::vector<std::uint16_t>& sixteen,
                        AxisKey& built, const AxisKey& wanted);
    // Lays the horizontal weights out for the kernels' pass across, unless they are so already.
    void plan(Plan plan, int in_w, int out_w);

    const resize_detail::Kernels* kernels_;
    resize_detail::Axis horizontal_;
    resize_detail::Axis vertical_;
    AxisKey horizontal_key_;
    AxisKey vertical_key_;
    Plan planned_ = Plan::none;
    resize_detail::AcrossPlan plan_;
    resize_detail::LineVector<std::uint16_t> rows16_[2];  // rows of the crop filtered one way
    std::vector<const std::uint8_t*> rows_;
    std::vector<std::uint16_t> horizontal16_;  // the weights in 16 bits
    std::vector<std::uint16_t> vertical16_;
};

}  // namespace orvalen
