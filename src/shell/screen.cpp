#include "shell/screen.hpp"

#include "shell/sdl.hpp"

namespace orvalen {

Screen::Screen(SDL_Window* window, int w, int h) : window_(window), w_(w), h_(h) {
    window_surface_ = window_surface(window_);
}

SDL_Surface* Screen::surface() {
    // The window's surface is made anew when the window changes size; the window system says
    // so with an event, on which the saver redraws the scene whole.
    window_surface_ = window_surface(window_);
    const bool fits = window_surface_->w == w_ && window_surface_->h == h_;
    renewed_ = !handed_out_ || fits == on_canvas_;
    handed_out_ = true;
    on_canvas_ = !fits;
    if (fits) {
        return window_surface_;
    }
    const Uint32 format = window_surface_->format->format;
    if (!canvas_ || canvas_->format->format != format) {
        canvas_.reset(SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, format));
        if (!canvas_) {
            throw sdl_failure("cannot make a surface for the frame");
        }
        renewed_ = true;
    }
    return canvas_.get();
}

bool Screen::copy_to_window() {
    if (!on_canvas_) {
        return false;
    }
    if (SDL_BlitSurface(canvas_.get(), nullptr, window_surface_, nullptr) != 0) {
        throw sdl_failure("cannot copy the frame onto the window");
    }
    return true;
}

}  // namespace orvalen
