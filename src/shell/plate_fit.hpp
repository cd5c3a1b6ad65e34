#pragma once

#include <vector>

#include "layers/levels.hpp"
#include "layers/plate.hpp"

namespace orvalen {

// Whether the plate's kept levels are those these views use: none missing that a view needs (a
// view grew past what the plate was loaded for, or a smaller one came, which would read a finer
// level than it needs), and none kept that no view uses any more (a view shrank or went: a large
// plate's finer levels cost hundreds of megabytes, and a view drawn from a level finer than it
// needs reads many times its own pixels).
bool plate_fits(const Plate& plate, const std::vector<ScreenSize>& views);

}  // namespace orvalen
