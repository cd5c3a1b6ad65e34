/*
 * Tracks how far each buffer is behind the newest frame and chooses the cheapest one to bring up
 * to date. A frame's changes are appended to the entries of the buffers it was not drawn in, while
 * the entry of its own buffer is emptied; pick() then weighs what has piled up.
 */
#include "shell/wayland/buffer_ledger.hpp"

#include <cstdint>
#include <limits>

namespace orvalen {
namespace {

std::int64_t area(const std::vector<PixelRect>& rects) {
    std::int64_t sum = 0;
    for (const PixelRect& rect : rects) {
        // Widened before multiplying, so the product is 64-bit. Overlapping rectangles count
        // twice, as they are also copied twice.
        sum += static_cast<std::int64_t>(rect.w) * rect.h;
    }
    return sum;
}

}  // namespace

int BufferLedger::add() {
    lacks_.emplace_back();
    return static_cast<int>(lacks_.size()) - 1;
}

void BufferLedger::lose_all() {
    for (Lack& lack : lacks_) {
        lack.whole = true;
        lack.rects.clear();
    }
}

void BufferLedger::drawn(int index, const std::vector<PixelRect>* changed) {
    for (int i = 0; i < static_cast<int>(lacks_.size()); ++i) {
        Lack& lack = lacks_[i];
        if (i == index) {
            lack.whole = false;
            lack.rects.clear();
            continue;
        }
        if (lack.whole) {
            continue;
        }
        // Tested before the insert: with 500 rectangles listed, 12 more still fit, 13 more turn
        // the entry whole.
        if (changed == nullptr || lack.rects.size() + changed->size() > MOST_RECTS) {
            lack.whole = true;
            lack.rects.clear();
            continue;
        }
        lack.rects.insert(lack.rects.end(), changed->begin(), changed->end());
    }
}

void BufferLedger::caught_up(int index) {
    lacks_[index].whole = false;
    lacks_[index].rects.clear();
}

std::optional<int> BufferLedger::pick(const std::vector<bool>& held) const {
    std::optional<int> best;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < static_cast<int>(lacks_.size()); ++i) {
        if (i < static_cast<int>(held.size()) && held[i]) {
            continue;
        }
        // One below the starting `least`, so a buffer lacking everything can still be picked when
        // no better one is free.
        const std::int64_t missing =
            lacks_[i].whole ? std::numeric_limits<std::int64_t>::max() - 1 : area(lacks_[i].rects);
        if (missing < least) {
            least = missing;
            best = i;
        }
    }
    return best;
}

}  // namespace orvalen
