#include "layers/twinkle.hpp"

#include <algorithm>

namespace orvalen {
namespace {

// Each covered pixel is sorted by a key of its index and, in the low bits, its square's place
// in the list.
constexpr int PLACE_BITS = 8;
constexpr std::uint64_t PLACE_MASK = (std::uint64_t{1} << PLACE_BITS) - 1;
static_assert(StarList::COUNT <= PLACE_MASK + 1, "a square's place must fit the key's low bits");

Uint32 blend_into(Uint32 pixel, Uint32 shift, std::uint8_t source, std::uint8_t a) {
    const auto destination = static_cast<std::uint8_t>(pixel >> shift);
    const Uint32 mixed = blend_channel(source, destination, a);
    return (pixel & ~(Uint32{0xff} << shift)) | (mixed << shift);
}

}  // namespace

Uint32 blend_star(Uint32 pixel, const SDL_PixelFormat& format, std::uint8_t a) {
    pixel = blend_into(pixel, format.Rshift, Twinkle::RED, a);
    pixel = blend_into(pixel, format.Gshift, Twinkle::GREEN, a);
    return blend_into(pixel, format.Bshift, Twinkle::BLUE, a);
}

void Twinkle::step(SDL_Surface* screen, double t) {
    list_.squares(t, squares_);
    // Each covered pixel is blended once, by the last square over it: after sorting the keys,
    // the last entry of each pixel's run is the one that shows.
    const int w = list_.width();
    pixels_.clear();
    touched_.clear();
    covered_.clear();
    for (std::size_t i = 0; i < squares_.size(); ++i) {
        const PixelRect& rect = squares_[i].rect;
        if (rect.w == 0 || rect.h == 0) {
            continue;
        }
        touched_.push_back(rect);
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                const std::uint64_t pixel = static_cast<std::uint64_t>(y) * w + x;
                pixels_.push_back(pixel << PLACE_BITS | i);
            }
        }
    }
    std::sort(pixels_.begin(), pixels_.end());
    auto* base = static_cast<std::uint8_t*>(screen->pixels);
    for (std::size_t k = 0; k < pixels_.size(); ++k) {
        const std::uint64_t pixel = pixels_[k] >> PLACE_BITS;
        if (k + 1 < pixels_.size() && pixels_[k + 1] >> PLACE_BITS == pixel) {
            continue;  // a later square covers this pixel
        }
        const Square& square = squares_[pixels_[k] & PLACE_MASK];
        const auto x = static_cast<int>(pixel % w);
        const auto y = static_cast<int>(pixel / w);
        auto* target =
            reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(y) * screen->pitch) + x;
        covered_.push_back({x, y, *target});
        *target = blend_star(*target, *screen->format, square.alpha);
    }
}

void Twinkle::restore(SDL_Surface* screen) const {
    auto* base = static_cast<std::uint8_t*>(screen->pixels);
    for (const Covered& pixel : covered_) {
        reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(pixel.y) *
                                             screen->pitch)[pixel.x] = pixel.before;
    }
}

}  // namespace orvalen
