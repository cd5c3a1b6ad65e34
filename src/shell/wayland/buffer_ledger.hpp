#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/pixels.hpp"

namespace orvalen {

// What each of a surface's buffers lacks of the frame shown last. A scene draws a frame over the
// one before (only the stars' squares, while the crop stays), so the buffer it draws in must hold
// the last frame first: a buffer that missed frames, held by the compositor meanwhile, gets the
// rectangles those frames changed (copied from the buffer shown last), or all of it.
class BufferLedger {
  public:
    // Beyond this many rectangles a buffer is taken to lack everything: one copy of the whole
    // frame costs less than that many small ones.
    static constexpr std::size_t MOST_RECTS = 512;

    // A new buffer, holding nothing yet. Returns its index.
    int add();
    std::size_t count() const { return lacks_.size(); }
    // Every buffer lacks the whole frame (new buffers, a new size).
    void lose_all();

    // The frame was drawn into buffer `index`, changing these rectangles, or everything when
    // `changed` is null: `index` now holds it, every other buffer lacks these too.
    void drawn(int index, const std::vector<PixelRect>* changed);
    // The frame shown last is now in buffer `index` (it was brought up to date).
    void caught_up(int index);

    bool lacks_whole(int index) const { return lacks_[index].whole; }
    const std::vector<PixelRect>& lacks(int index) const { return lacks_[index].rects; }

    // The buffer to draw the next frame in: among those the compositor does not hold
    // (`held[i]` false), the one that lacks least; none when it holds them all.
    std::optional<int> pick(const std::vector<bool>& held) const;

  private:
    struct Lack {
        bool whole = true;
        std::vector<PixelRect> rects;
    };
    std::vector<Lack> lacks_;
};

}  // namespace orvalen
