#pragma once

#include <SDL.h>

#include <cstdint>
#include <random>
#include <vector>

#include "layers/resize.hpp"

namespace orvalen {

struct Star {
    double x0;  // pixels from the left at t = 0
    double y;   // pixels from the top, for ever
    double ph;  // phase of the brightness wave, radians
    int sz;     // side of the square, 1 or 2
    double sp;  // angular speed of the brightness wave, radians per second
};

// The layer's own generator: the same draws from every compiler and library, because the
// standard distributions are not specified bit for bit and these are.
class StarDraws {
  public:
    explicit StarDraws(std::uint32_t seed) : engine_(seed) {}
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(engine_()) * 0x1p-32; }
    // 0, 1 or 2, each equally likely.
    int one_of_three();

  private:
    std::mt19937 engine_;
};

// One star's square in one frame: already clipped to the screen, possibly empty.
struct Square {
    PixelRect rect;
    std::uint8_t alpha;
};

// One star's square at time t on a w x h screen.
Square star_square(const Star& star, double t, int w, int h);

// Faint warm-white squares that twinkle and drift left, wrapping at the edges.
class Twinkle {
  public:
    static constexpr int COUNT = 170;
    static constexpr std::uint32_t SEED = 509;
    static constexpr double DRIFT = 1.5;  // pixels per second, leftwards
    static constexpr std::uint8_t RED = 255, GREEN = 252, BLUE = 240;

    Twinkle(int w, int h);

    // Blends this frame's squares over the screen; where squares overlap the later one shows.
    void step(SDL_Surface* screen, double t);

    // The squares at time t, in the order drawn.
    void squares(double t, std::vector<Square>& out) const;

    // The rectangles the last step blended.
    const std::vector<PixelRect>& touched() const { return touched_; }

    const std::vector<Star>& stars() const { return stars_; }

  private:
    int w_;
    int h_;
    std::vector<Star> stars_;
    // Per-frame buffers, kept to spare allocations.
    std::vector<Square> squares_;
    std::vector<PixelRect> touched_;
    std::vector<std::uint64_t> pixels_;
};

// Source-over blend of one channel at alpha a.
inline std::uint8_t blend_channel(std::uint8_t source, std::uint8_t destination, std::uint8_t a) {
    return static_cast<std::uint8_t>((source * a + destination * (255 - a) + 127) / 255);
}

// Blends the warm white at alpha a over one 32-bit pixel of the given format.
Uint32 blend_star(Uint32 pixel, const SDL_PixelFormat& format, std::uint8_t a);

}  // namespace orvalen
