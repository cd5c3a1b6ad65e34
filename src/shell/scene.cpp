#include "shell/scene.hpp"

namespace orvalen {
namespace {

void add_touched(const Twinkle& twinkle, std::vector<SDL_Rect>& changed) {
    for (const PixelRect& rect : twinkle.touched()) {
        changed.push_back({rect.x, rect.y, rect.w, rect.h});
    }
}

}  // namespace

Scene::Scene(SharedPlate plate, int w, int h) : plate_(std::move(plate), w, h), twinkle_(w, h) {}

void Scene::step(SDL_Surface* screen, double t) {
    changed_.clear();
    plate_.step(screen, t);
    if (!plate_.redrew()) {
        // The screen still shows the plate as drawn before, and last frame's stars over it.
        twinkle_.restore(screen);
        add_touched(twinkle_, changed_);
    }
    twinkle_.step(screen, t);
    if (!plate_.redrew()) {
        add_touched(twinkle_, changed_);
    }
}

}  // namespace orvalen
