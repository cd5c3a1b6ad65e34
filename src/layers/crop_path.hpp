#pragma once

#include "base/pixels.hpp"

namespace orvalen {

// The slow cruise of the view over the plate: a zoom on an 85 s sine and a centre on a
// Lissajous figure, clamped so the crop never leaves the plate.
struct CropPath {
    // The smallest side a crop has, and so the smallest plate that can be drawn.
    static constexpr int MIN_SIDE = 2;

    CropPath(int pw, int ph, int w, int h);
    // The crop rectangle at time t, in plate pixels.
    PixelRect at(double t) const;
    // The crop at its smallest and at its largest, when the zoom is at its highest and its
    // lowest: every crop's size lies between these two.
    PixelRect smallest() const;
    PixelRect largest() const;

    int pw;    // plate width in pixels
    int ph;    // plate height in pixels
    int w;     // screen width in pixels
    int h;     // screen height in pixels
    double s;  // cover scale: the smallest at which the plate covers the screen
};

}  // namespace orvalen
