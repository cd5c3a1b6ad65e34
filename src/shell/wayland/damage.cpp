#include "shell/wayland/damage.hpp"

#include <algorithm>

namespace orvalen {
namespace {

// The grid's first tiles, in pixels a side: a star's square and its neighbours share one.
constexpr int FIRST_TILE = 32;

// The runs of marked tiles, each row's merged with the run of the same columns in the row above.
std::vector<PixelRect> runs_of(const std::vector<bool>& marked, int columns, int rows, int tile,
                               ScreenSize size, std::size_t most) {
    std::vector<PixelRect> runs;
    // The runs that end in the row above, which a run of this row below them extends.
    std::vector<std::size_t> above;
    std::vector<std::size_t> here;
    for (int row = 0; row < rows; ++row) {
        here.clear();
        const int top = row * tile;
        const int height = std::min(tile, size.h - top);
        for (int column = 0; column < columns;) {
            if (!marked[static_cast<std::size_t>(row) * columns + column]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && marked[static_cast<std::size_t>(row) * columns + column]) {
                ++column;
            }
            const int left = first * tile;
            const int width = std::min(column * tile, size.w) - left;
            const auto same = std::find_if(above.begin(), above.end(), [&](std::size_t index) {
                return runs[index].x == left && runs[index].w == width;
            });
            if (same != above.end()) {
                runs[*same].h += height;
                here.push_back(*same);
                continue;
            }
            if (runs.size() == most) {
                return {};  // too many at this size
            }
            runs.push_back({left, top, width, height});
            here.push_back(runs.size() - 1);
        }
        std::swap(above, here);
    }
    return runs;
}

}  // namespace

std::vector<PixelRect> merge_damage(const std::vector<PixelRect>& changed, ScreenSize size,
                                    std::size_t most) {
    if (changed.size() <= most) {
        return changed;
    }
    const PixelRect whole{0, 0, size.w, size.h};
    std::vector<bool> marked;
    for (int tile = FIRST_TILE; tile < std::max(size.w, size.h); tile *= 2) {
        const int columns = (size.w + tile - 1) / tile;
        const int rows = (size.h + tile - 1) / tile;
        marked.assign(static_cast<std::size_t>(columns) * rows, false);
        for (const PixelRect& rect : changed) {
            if (rect.w <= 0 || rect.h <= 0) {
                continue;
            }
            const int left = std::clamp(rect.x, 0, size.w - 1) / tile;
            const int right = std::clamp(rect.x + rect.w - 1, 0, size.w - 1) / tile;
            const int top = std::clamp(rect.y, 0, size.h - 1) / tile;
            const int bottom = std::clamp(rect.y + rect.h - 1, 0, size.h - 1) / tile;
            for (int row = top; row <= bottom; ++row) {
                for (int column = left; column <= right; ++column) {
                    marked[static_cast<std::size_t>(row) * columns + column] = true;
                }
            }
        }
        std::vector<PixelRect> runs = runs_of(marked, columns, rows, tile, size, most);
        if (!runs.empty()) {
            return runs;
        }
    }
    return {whole};
}

}  // namespace orvalen
