#include "layers/stars.hpp"

#include <algorithm>
#include <cmath>

namespace orvalen {
namespace {

constexpr double PHASE_RANGE = 6.28;
constexpr double SPEED_LOW = 0.25, SPEED_HIGH = 0.8;
constexpr int SIDES[3] = {1, 1, 2};
constexpr double ALPHA_LOW = 18, ALPHA_SPAN = 62;

}  // namespace

int StarDraws::one_of_three() {
    // 2^32 is one more than a multiple of 3: its top value would favour the first entry, so it
    // is drawn again.
    constexpr std::uint32_t LIMIT = 0xffffffffu;
    std::uint32_t value = engine_();
    while (value >= LIMIT) {
        value = engine_();
    }
    return static_cast<int>(value % 3);
}

StarList::StarList(int w, int h) : w_(w), h_(h) {
    StarDraws draws(SEED);
    stars_.reserve(COUNT);
    for (int i = 0; i < COUNT; ++i) {
        Star star{};
        star.x0 = draws.unit() * w;
        star.y = draws.unit() * h;
        star.ph = draws.unit() * PHASE_RANGE;
        star.sz = SIDES[draws.one_of_three()];
        star.sp = SPEED_LOW + draws.unit() * (SPEED_HIGH - SPEED_LOW);
        stars_.push_back(star);
    }
}

Square star_square(const Star& star, double t, int w, int h) {
    // Floored modulo: a star that leaves at the left comes back at the right.
    double x = std::fmod(star.x0 - StarList::DRIFT * t, w);
    if (x < 0) {
        x += w;
    }
    const double v = 0.5 + 0.5 * std::sin(t * star.sp + star.ph);
    const auto alpha = static_cast<std::uint8_t>(ALPHA_LOW + ALPHA_SPAN * v * v);
    // x can round up to w itself; that square lies wholly outside and comes out empty.
    const int left = static_cast<int>(x);
    const int top = static_cast<int>(star.y);
    const int right = std::min(w, left + star.sz);
    const int bottom = std::min(h, top + star.sz);
    return {{left, top, std::max(0, right - left), std::max(0, bottom - top)}, alpha};
}

void StarList::squares(double t, std::vector<Square>& out) const {
    out.clear();
    for (const Star& star : stars_) {
        out.push_back(star_square(star, t, w_, h_));
    }
}

}  // namespace orvalen
