#pragma once

#include "base/pixels.hpp"
#include "layers/levels.hpp"

namespace orvalen {

// Sizes on the desktop are in points, and a window's frame is in pixels: the same on X, but on
// a HiDPI Wayland output each point has two or more pixels a side (shell/wayland/surface_scale).

// A view's place, in points from the window's corner, in a frame of `frame` pixels for a window
// of `points`. The edges are scaled, so views that meet in points meet in pixels.
PixelRect in_pixels(const PixelRect& place, ScreenSize points, ScreenSize frame);

}  // namespace orvalen
