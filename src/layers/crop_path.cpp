/*
 * Computes the crop at a time t from three sines, one for the zoom and one for each axis of the
 * centre. The constructor fixes the cover scale, and at() changes no state, so any time can be
 * asked for in any order.
 */
#include "layers/crop_path.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvalen {
namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;

// The motion: zoom, and the crop's centre as fractions of the plate.
constexpr double ZOOM_CENTRE = 1.1, ZOOM_AMPLITUDE = 0.035, ZOOM_PERIOD = 85;
constexpr double FX_CENTRE = 0.5, FX_AMPLITUDE = 0.018, FX_PERIOD = 113;
constexpr double FY_CENTRE = 0.46, FY_AMPLITUDE = 0.014, FY_PERIOD = 97, FY_PHASE = 1.1;

}  // namespace

CropPath::CropPath(int pw, int ph, int w, int h)
    : pw(pw),
      ph(ph),
      w(w),
      h(h),
      s(std::max(static_cast<double>(w) / pw, static_cast<double>(h) / ph)) {}

PixelRect CropPath::at(double t) const {
    const double z = ZOOM_CENTRE + ZOOM_AMPLITUDE * std::sin(TWO_PI * t / ZOOM_PERIOD);
    int cw = static_cast<int>(w / (s * z));
    // For a 1920 x 1080 screen on a 3840 x 2160 plate, s is 0.5; at zoom 1.1 the crop is 3490
    // wide.
    int ch = static_cast<int>(h / (s * z));
    cw = std::max(MIN_SIDE, std::min(pw, cw));
    ch = std::max(MIN_SIDE, std::min(ph, ch));
    const double fx = FX_CENTRE + FX_AMPLITUDE * std::sin(TWO_PI * t / FX_PERIOD);
    const double fy = FY_CENTRE + FY_AMPLITUDE * std::sin(TWO_PI * t / FY_PERIOD + FY_PHASE);
    int cx = static_cast<int>(fx * pw - cw / 2.0);
    int cy = static_cast<int>(fy * ph - ch / 2.0);
    // The size is settled first, since the corner's limits depend on it.
    cx = std::max(0, std::min(pw - cw, cx));
    cy = std::max(0, std::min(ph - ch, cy));
    return {cx, cy, cw, ch};
}

PixelRect CropPath::smallest() const {
    // A quarter period, 21.25 s, puts the sine at 1 and the zoom at 1.135; three quarters put it
    // at 1.065.
    return at(ZOOM_PERIOD / 4);
}

PixelRect CropPath::largest() const {
    return at(ZOOM_PERIOD * 3 / 4);
}

}  // namespace orvalen
