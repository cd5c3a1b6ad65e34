#pragma once

#include "layers/levels.hpp"

namespace orvalen {

// How a surface is shown: its size in points and its buffer's scale, an integer one or a
// fraction through the viewport.
struct SurfaceShape {
    ScreenSize points;
    int scale = 1;     // the buffer's integer scale; 1 with a fraction
    int fraction = 0;  // the fractional scale in 120ths; 0 when there is none

    ScreenSize pixels() const;
    bool operator==(const SurfaceShape&) const = default;
};

// The shape a surface's view is drawn at. The first the compositor tells is taken at once; a
// later one only once it has stood for SETTLE_SECONDS, so that one a newer replaces a moment
// later (sway tells an output's new mode at its old scale, then at its new one) makes no buffers
// of its size and no load of the plate for it. Until then the view keeps the shape it has.
class SettledShape {
  public:
    static constexpr double SETTLE_SECONDS = 0.5;

    explicit SettledShape(const SurfaceShape& first) : taken_(first), told_(first) {}

    // The shape the compositor tells at `now`, in seconds of a steady clock. True when the
    // shape taken changed.
    bool follow(const SurfaceShape& told, double now);
    const SurfaceShape& taken() const { return taken_; }

  private:
    SurfaceShape taken_;
    SurfaceShape told_;
    double told_at_ = 0;
};

}  // namespace orvalen
