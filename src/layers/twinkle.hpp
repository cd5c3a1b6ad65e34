#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "base/pixels.hpp"
#include "layers/stars.hpp"

namespace orvalen {

// Faint warm-white squares that twinkle and drift left, wrapping at the edges.
class Twinkle {
  public:
    static constexpr std::uint8_t RED = 255, GREEN = 252, BLUE = 240;

    Twinkle(int w, int h) : list_(w, h) {}

    // Blends this frame's squares over the screen; where squares overlap the later one shows.
    void step(SDL_Surface* screen, double t);

    // Puts back the pixels the last step blended over, as they were before it: the screen must be
    // the one that step drew on, unchanged since but for that step.
    void restore(SDL_Surface* screen) const;

    // The rectangles the last step blended.
    const std::vector<PixelRect>& touched() const { return touched_; }

    const StarList& list() const { return list_; }

  private:
    StarList list_;
    // Per-frame buffers, kept to spare allocations.
    std::vector<Square> squares_;
    std::vector<PixelRect> touched_;
    std::vector<std::uint64_t> pixels_;
    // Each pixel the last step blended over, with its value before: a few hundred, where a
    // whole copy of the screen would be megabytes.
    struct Covered {
        int x;
        int y;
        Uint32 before;
    };
    std::vector<Covered> covered_;
};

// Source-over blend of one channel at alpha a.
inline std::uint8_t blend_channel(std::uint8_t source, std::uint8_t destination, std::uint8_t a) {
    return static_cast<std::uint8_t>((source * a + destination * (255 - a) + 127) / 255);
}

// Blends the warm white at alpha a over one 32-bit pixel of the given format.
Uint32 blend_star(Uint32 pixel, const SDL_PixelFormat& format, std::uint8_t a);

}  // namespace orvalen
