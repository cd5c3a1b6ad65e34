#include "shell/scene.hpp"

namespace orvalen {
namespace {

SDL_Rect to_sdl(const PixelRect& rect) {
    return {rect.x, rect.y, rect.w, rect.h};
}

}  // namespace

Scene::Scene(SharedPlate plate, int w, int h) : plate_(std::move(plate), w, h), twinkle_(w, h) {}

void Scene::step(SDL_Surface* screen, double t) {
    const PixelRect crop = plate_.path().at(t);
    const bool keep = !redraw_all_ && crop == last_crop_;
    changed_.clear();
    if (keep) {
        // Only last frame's stars differ from the plate the screen already shows.
        twinkle_.restore(screen);
        for (const PixelRect& rect : twinkle_.touched()) {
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
    redraw_all_ = false;
    last_crop_ = crop;
}

}  // namespace orvalen
