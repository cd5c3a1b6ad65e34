#include "shell/x11/saver_window.hpp"

#include <string>

#include "shell/sdl.hpp"

namespace orvalen {

SaverWindow SaverWindow::own(WindowPtr window, PixelRect desktop, std::vector<PixelRect> places) {
    SDL_Window* raw = window.get();
    auto screen = std::make_unique<Screen>(raw, desktop.w, desktop.h);
    return SaverWindow(std::move(window), nullptr, raw, desktop, std::move(places),
                       std::move(screen));
}

SaverWindow SaverWindow::handed(std::unique_ptr<HandedWindow> window) {
    SDL_Window* raw = window->get();
    const ScreenSize size = window->size();
    return SaverWindow(nullptr, std::move(window), raw, {0, 0, size.w, size.h},
                       {{0, 0, size.w, size.h}}, std::make_unique<Screen>(raw, size.w, size.h));
}

SaverWindow::SaverWindow(WindowPtr own, std::unique_ptr<HandedWindow> handed, SDL_Window* window,
                         PixelRect desktop, std::vector<PixelRect> places,
                         std::unique_ptr<Screen> screen)
    : own_(std::move(own)),
      handed_(std::move(handed)),
      window_(window),
      desktop_(desktop),
      places_(std::move(places)),
      screen_(std::move(screen)) {
    if (std::string(SDL_GetCurrentVideoDriver()) == "x11") {
        sight_ = std::make_unique<SightWatch>(window_);
    }
}

void SaverWindow::hold_screen() {
    hold_ = std::make_unique<FullscreenHold>(window_);
}

std::vector<ScreenSize> SaverWindow::view_sizes() const {
    // On X a point is a pixel: the views' places are their sizes in the window's frame.
    std::vector<ScreenSize> sizes;
    for (const PixelRect& place : places_) {
        sizes.push_back({place.w, place.h});
    }
    // Monitors may change within a display while the saver runs: the plate keeps the levels a
    // view of the whole display needs too.
    if (own_) {
        sizes.push_back({desktop_.w, desktop_.h});
    }
    // A daemon's window may grow while the saver runs (the daemon follows the screen's size),
    // and its view is then as sharp as one that started at that size: the plate keeps the
    // levels a view of the whole display needs too.
    if (handed_) {
        sizes.push_back(handed_->largest());
    }
    return sizes;
}

void SaverWindow::build_views(const SharedPlate& plate) {
    plate_ = plate;
    views_.clear();
    views_.reserve(places_.size());
    for (const PixelRect& place : places_) {
        views_.emplace_back(plate_, place);
    }
    present_whole_ = true;
}

void SaverWindow::move_views(std::vector<PixelRect> places) {
    places_ = std::move(places);
    build_views(plate_);
    // Parts no view covers any more show no old picture.
    SDL_Surface* surface = screen_->surface();
    if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) {
        throw sdl_failure("cannot clear the window");
    }
}

void SaverWindow::notice(const SDL_Event& event) {
    if (handed_) {
        handed_->notice(event);
    }
    if (hold_) {
        hold_->notice(event);
    }
    if (sight_) {
        sight_->notice(event);
    }
    if (event.type != SDL_WINDOWEVENT || event.window.windowID != SDL_GetWindowID(window_)) {
        return;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window's surface is made anew, holding nothing drawn. A daemon's window is
            // drawn at its new size; the saver's own keep the size they asked for.
            if (handed_) {
                reshape(event.window.data1, event.window.data2);
            }
            redraw_whole();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            // The display lost the window's pixels; the frame in memory still holds them.
            present_whole_ = true;
            break;
        default:
            break;
    }
}

bool SaverWindow::gone() const {
    return handed_ && handed_->lost();
}

void SaverWindow::reshape(int w, int h) {
    desktop_.w = w;
    desktop_.h = h;
    places_ = {{0, 0, w, h}};
    screen_ = std::make_unique<Screen>(window_, w, h);
    build_views(plate_);
}

void SaverWindow::redraw_whole() {
    for (View& view : views_) {
        view.scene.redraw_all();
    }
    present_whole_ = true;
}

bool SaverWindow::shows(bool screen_dark) {
    if (hold_) {
        hold_->keep(true);  // the ending rules hold while nothing is drawn
    }
    const bool now = !screen_dark && (!sight_ || can_be_seen(sight_->sight()));
    if (now && !showing_) {
        redraw_whole();  // what the window showed may be lost, and the motion went on
    }
    showing_ = now;
    return now;
}

void SaverWindow::draw(double t) {
    SDL_Surface* surface = screen_->surface();
    if (screen_->renewed()) {
        redraw_whole();
    }
    changed_.clear();
    for (View& view : views_) {
        const PixelRect& place = view.place;
        SDL_Surface* target = surface;
        SurfacePtr part;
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
        for (const SDL_Rect& rect : view.scene.changed_rects()) {
            changed_.push_back({place.x + rect.x, place.y + rect.y, rect.w, rect.h});
        }
    }
}

void SaverWindow::present() {
    screen_->present(present_whole_ ? nullptr : &changed_);
    present_whole_ = false;
}

}  // namespace orvalen
