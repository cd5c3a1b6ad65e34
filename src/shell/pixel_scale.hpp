#pragma once

#include "base/pixels.hpp"
#include "layers/levels.hpp"

namespace orvalen {

// Sizes on the desktop are in points, and a window's frame is in pixels: the same on X, but on
// a HiDPI Wayland output each point has two or more pixels a side.

// The frame for a window opened at `asked` points, which the window system made `window` points
// and whose renderer draws `output` pixels: `asked` at the window's own pixels a point, so a
// window tiled to another size still draws the picture it asked for. A window of no size yet
// keeps `asked`.
ScreenSize frame_pixels(ScreenSize asked, ScreenSize window, ScreenSize output);

// A view's place, in points from the window's corner, in a frame of `frame` pixels for a window
// of `points`. The edges are scaled, so views that meet in points meet in pixels.
PixelRect in_pixels(const PixelRect& place, ScreenSize points, ScreenSize frame);

}  // namespace orvalen
