/*
 * Draws one window's frame in two steps: draw steps a scene for each monitor place straight into
 * the screen's surface and gathers the rectangles that changed, then present copies and shows
 * those, or the whole window when whole_ is set. Views exist only after show has run, so it comes
 * before the first draw that should paint anything.
 */
#include "shell/saver_window.hpp"

#include "shell/sdl.hpp"

namespace orvalen {

SaverWindow::SaverWindow(WindowPtr own, SDL_Window* window, PixelRect desktop,
                         std::vector<PixelRect> places)
    : own_(std::move(own)), window_(window), desktop_(desktop), places_(std::move(places)) {
    screen_.emplace(window_, desktop_.w, desktop_.h);
}

void SaverWindow::show(const SharedPlate& plate) {
    plate_ = plate;
    views_.clear();
    views_.reserve(places_.size());
    for (const PixelRect& place : places_) {
        views_.emplace_back(plate_, place);
    }
    whole_ = true;
}

// Replaces all places with a single one covering the new size, so a window split among monitors
// becomes one view.
void SaverWindow::resize(int w, int h) {
    desktop_.w = w;
    desktop_.h = h;
    places_ = {{0, 0, w, h}};
    screen_.emplace(window_, w, h);
    show(plate_);
}

void SaverWindow::redraw_all() {
    for (View& view : views_) {
        view.scene.redraw_all();
    }
    whole_ = true;
}

void SaverWindow::draw(double t) {
    SDL_Surface* surface = screen_->surface();
    if (screen_->renewed()) {
        redraw_all();
    }
    // Holds one frame's rectangles only: a second draw before present would drop the first one's.
    changed_.clear();
    for (View& view : views_) {
        const PixelRect& place = view.place;
        SDL_Surface* target = surface;
        SurfacePtr part;
        // Rows keep the whole surface's pitch, so nothing is copied: a place at x 1920, y 0 starts
        // 7680 bytes in, at 4 bytes a pixel.
        if (place != PixelRect{0, 0, surface->w, surface->h}) {
            // The view's monitor: the screen's own pixels under it, as a surface of its own.
            auto* corner = static_cast<std::uint8_t*>(surface->pixels) +
                           static_cast<std::ptrdiff_t>(place.y) * surface->pitch + place.x * 4;
            part.reset(SDL_CreateRGBSurfaceWithFormatFrom(corner, place.w, place.h, 32,
                                                          surface->pitch, surface->format->format));
            if (!part) {
                throw sdl_failure("cannot make a surface for a monitor");
            }
            target = part.get();
        }
        view.scene.step(target, t);
        if (view.scene.changed_everything()) {
            changed_.push_back({place.x, place.y, place.w, place.h});
            continue;
        }
        // Scenes report rectangles from their own corner: x 10 in a view at 1920 becomes 1930 in
        // the window.
        for (const SDL_Rect& rect : view.scene.changed_rects()) {
            changed_.push_back({place.x + rect.x, place.y + rect.y, rect.w, rect.h});
        }
    }
}

void SaverWindow::present() {
    whole_ = screen_->copy_to_window(whole_ ? nullptr : &changed_) || whole_;
    int result = 0;
    if (whole_) {
        result = SDL_UpdateWindowSurface(window_);
    } else if (!changed_.empty()) {
        result = SDL_UpdateWindowSurfaceRects(window_, changed_.data(),
                                              static_cast<int>(changed_.size()));
    }
    if (result != 0) {
        throw sdl_failure("cannot present the frame");
    }
    // Cleared only after success, so a whole update that throws is still owed.
    whole_ = false;
}

}  // namespace orvalen
