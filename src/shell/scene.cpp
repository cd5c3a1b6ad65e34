#include "shell/scene.hpp"

namespace orvalen {
namespace {

SDL_Rect to_sdl(const PixelRect& rect) {
    return {rect.x, rect.y, rect.w, rect.h};
}

}  // namespace

Scene::Scene(int w, int h, Uint32 screen_format) : plate_(w, h, screen_format), twinkle_(w, h) {}

Scene::Scene(SurfacePtr plate, int w, int h) : plate_(std::move(plate), w, h), twinkle_(w, h) {}

void Scene::step(SDL_Surface* screen, double t) {
    const PixelRect crop = plate_.path().at(t);
    // A surface made since (even at the same address) carries no mark of this scene.
    const bool keep = screen == last_screen_ && screen->userdata == this &&
                      screen->pixels == last_pixels_ && crop == last_crop_;
    changed_.clear();
    if (keep) {
        // Only last frame's stars differ from the plate the screen already shows.
        const std::vector<PixelRect>& stale = twinkle_.touched();
        plate_.restore(screen, stale.data(), stale.size());
        for (const PixelRect& rect : stale) {
            changed_.push_back(to_sdl(rect));
        }
    } else {
        plate_.draw(screen, crop);
    }
    twinkle_.step(screen, t);
    if (keep) {
        for (const PixelRect& rect : twinkle_.touched()) {
            changed_.push_back(to_sdl(rect));
        }
    }
    changed_everything_ = !keep;
    screen->userdata = this;
    last_screen_ = screen;
    last_pixels_ = screen->pixels;
    last_crop_ = crop;
}

}  // namespace orvalen
