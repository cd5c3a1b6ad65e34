#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "base/pixels.hpp"

namespace orvalen {

// One star. Its square sits at x0 - DRIFT * t (wrapped into the screen's width) and y, and its
// alpha follows 0.5 + 0.5 * sin(t * sp + ph), squared (see star_square).
struct Star {
    double x0;  // start position: pixels from the left at t = 0
    double y;   // pixels from the top, for ever
    double ph;  // phase of the brightness wave, radians
    int sz;     // size: the side of the square, 1 or 2 pixels
    double sp;  // speed of the brightness wave, radians per second
};

// The star list's own generator: the same draws from every compiler and library, because the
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

// The stars of a w x h screen: the same draws on every screen, at the same fractions of its
// width and height.
class StarList {
  public:
    static constexpr int COUNT = 170;
    static constexpr std::uint32_t SEED = 509;
    static constexpr double DRIFT = 1.5;  // pixels per second, leftwards

    StarList(int w, int h);

    // The squares at time t, in the order drawn.
    void squares(double t, std::vector<Square>& out) const;

    const std::vector<Star>& stars() const { return stars_; }
    int width() const { return w_; }
    int height() const { return h_; }

  private:
    int w_;
    int h_;
    std::vector<Star> stars_;
};

}  // namespace orvalen
