#include "shell/plate_fit.hpp"

#include <algorithm>
#include <cstddef>

namespace orvalen {

bool plate_fits(const Plate& plate, const std::vector<ScreenSize>& views) {
    if (views.empty()) {
        return true;  // nothing to load it for
    }
    int finest = 0;
    int coarsest = 0;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const LevelRange range =
            levels_needed(plate.width(), plate.height(), views[i].w, views[i].h);
        finest = i == 0 ? range.first : std::min(finest, range.first);
        coarsest = i == 0 ? range.last : std::max(coarsest, range.last);
    }
    // A plate loaded for them keeps every level from the finest to the coarsest: one that keeps
    // another is loaded again.
    std::vector<int> wanted;
    for (int index = finest; index <= coarsest; ++index) {
        wanted.push_back(index);
    }
    return plate.kept() == wanted;
}

}  // namespace orvalen
