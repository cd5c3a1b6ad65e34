#pragma once

#include <cstddef>
#include <vector>

#include "base/pixels.hpp"
#include "layers/levels.hpp"

namespace orvalen {

// The most rectangles one commit damages. The stars change a few hundred squares of one or two
// pixels a frame; a request for each, on each of many outputs, fills the compositor's socket
// faster than it reads, while a few larger rectangles cost it hardly more to redraw.
inline constexpr std::size_t MOST_DAMAGE = 24;

// Rectangles that cover every one of `changed` inside a screen of `size`, at most `most` of them:
// `changed` as it is when it is few enough, else the tiles of a grid that hold a change, runs of
// them merged along each row and then runs of the same width down the rows, the tiles growing
// until few enough are left; the whole screen at the last.
std::vector<PixelRect> merge_damage(const std::vector<PixelRect>& changed, ScreenSize size,
                                    std::size_t most = MOST_DAMAGE);

}  // namespace orvalen
