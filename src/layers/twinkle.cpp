#include "layers/twinkle.hpp"

#include <algorithm>
#include <cmath>

namespace orvalen {
namespace {

constexpr double PHASE_RANGE = 6.28;
constexpr double SPEED_LOW = 0.25, SPEED_HIGH = 0.8;
constexpr int SIDES[3] = {1, 1, 2};
constexpr double ALPHA_LOW = 18, ALPHA_SPAN = 62;

Uint32 blend_into(Uint32 pixel, Uint32 shift, std::uint8_t source, std::uint8_t a) {
    const auto destination = static_cast<std::uint8_t>(pixel >> shift);
    const Uint32 mixed = blend_channel(source, destination, a);
    return (pixel & ~(Uint32{0xff} << shift)) | (mixed << shift);
}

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

Uint32 blend_star(Uint32 pixel, const SDL_PixelFormat& format, std::uint8_t a) {
    pixel = blend_into(pixel, format.Rshift, Twinkle::RED, a);
    pixel = blend_into(pixel, format.Gshift, Twinkle::GREEN, a);
    return blend_into(pixel, format.Bshift, Twinkle::BLUE, a);
}

Twinkle::Twinkle(int w, int h) : w_(w), h_(h) {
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
    double x = std::fmod(star.x0 - Twinkle::DRIFT * t, w);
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

void Twinkle::squares(double t, std::vector<Square>& out) const {
    out.clear();
    for (const Star& star : stars_) {
        out.push_back(star_square(star, t, w_, h_));
    }
}

void Twinkle::step(SDL_Surface* screen, double t) {
    squares(t, squares_);
    // Each covered pixel is blended once, by the last square over it: key = pixel index, then
    // list position, so after sorting the last entry of each pixel's run is the one that shows.
    pixels_.clear();
    touched_.clear();
    for (std::size_t i = 0; i < squares_.size(); ++i) {
        const PixelRect& rect = squares_[i].rect;
        if (rect.w == 0 || rect.h == 0) {
            continue;
        }
        touched_.push_back(rect);
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                const std::uint64_t pixel = static_cast<std::uint64_t>(y) * w_ + x;
                pixels_.push_back(pixel << 8 | i);
            }
        }
    }
    std::sort(pixels_.begin(), pixels_.end());
    auto* base = static_cast<std::uint8_t*>(screen->pixels);
    for (std::size_t k = 0; k < pixels_.size(); ++k) {
        const std::uint64_t pixel = pixels_[k] >> 8;
        if (k + 1 < pixels_.size() && pixels_[k + 1] >> 8 == pixel) {
            continue;  // a later square covers this pixel
        }
        const Square& square = squares_[pixels_[k] & 0xff];
        const auto x = static_cast<int>(pixel % w_);
        const auto y = static_cast<int>(pixel / w_);
        auto* target =
            reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(y) * screen->pitch) + x;
        *target = blend_star(*target, *screen->format, square.alpha);
    }
}

}  // namespace orvalen
