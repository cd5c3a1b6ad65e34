#pragma once

#include <vector>

#include "layers/levels.hpp"

namespace orvalen {

// A Wayland surface is sized in points; its buffer, which the saver draws, in pixels.

// The fractional scale's unit (wp_fractional_scale_v1 gives scales in 120ths).
inline constexpr int FRACTIONAL_UNIT = 120;

// The buffer of a surface `points` large: at the compositor's fractional scale, in 120ths, when
// it gave one (rounded half away from zero, as the protocol asks), else at the integer scale.
// `fraction` is 0 when there is none.
ScreenSize buffer_pixels(ScreenSize points, int scale, int fraction);

// The integer scale a surface's buffer takes: the largest of the outputs it is on, so that every
// pixel of each is drawn; `otherwise` while it is on none yet.
int surface_scale(const std::vector<int>& scales_of_outputs_entered, int otherwise);

}  // namespace orvalen
