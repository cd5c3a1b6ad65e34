#include "shell/screen.hpp"

#include "shell/sdl.hpp"

namespace orvalen {
namespace {

// What frames are drawn in: the window's own format when it has 32-bit pixels, else 8 bits a
// channel, which SDL converts from.
Uint32 drawing_format(const SDL_Surface* window_surface) {
    const Uint32 format = window_surface->format->format;
    return SDL_BYTESPERPIXEL(format) == 4 ? format : Uint32{SDL_PIXELFORMAT_XRGB8888};
}

}  // namespace

Screen::Screen(SDL_Window* window, int w, int h)
    : window_(window), w_(w), h_(h), window_surface_(window_surface(window)) {
    format_ = drawing_format(window_surface_);
}

SDL_Surface* Screen::surface() {
    // The window's surface is made anew when the window changes size; the window system says
    // so with an event, on which the saver redraws the scene whole.
    window_surface_ = window_surface(window_);
    const bool fits = window_surface_->w == w_ && window_surface_->h == h_ &&
                      window_surface_->format->format == format_;
    renewed_ = !handed_out_ || fits == on_canvas_;
    handed_out_ = true;
    on_canvas_ = !fits;
    if (fits) {
        return window_surface_;
    }
    if (!canvas_) {
        canvas_.reset(SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, format_));
        if (!canvas_) {
            throw sdl_failure("cannot make a surface for the frame");
        }
        renewed_ = true;
    }
    return canvas_.get();
}

bool Screen::copy_to_window(const std::vector<SDL_Rect>* changed) {
    if (!on_canvas_) {
        return false;
    }
    const bool other_size = window_surface_->w != w_ || window_surface_->h != h_;
    if (changed == nullptr || other_size) {
        if (SDL_BlitSurface(canvas_.get(), nullptr, window_surface_, nullptr) != 0) {
            throw sdl_failure("cannot copy the frame onto the window");
        }
        return other_size;
    }
    for (SDL_Rect rect : *changed) {
        SDL_Rect target = rect;
        if (SDL_BlitSurface(canvas_.get(), &rect, window_surface_, &target) != 0) {
            throw sdl_failure("cannot copy the frame onto the window");
        }
    }
    return false;
}

void Screen::present(const std::vector<SDL_Rect>* changed) {
    const bool whole = copy_to_window(changed) || changed == nullptr;
    int result = 0;
    if (whole) {
        result = SDL_UpdateWindowSurface(window_);
    } else if (!changed->empty()) {
        result = SDL_UpdateWindowSurfaceRects(window_, changed->data(),
                                              static_cast<int>(changed->size()));
    }
    if (result != 0) {
        throw sdl_failure("cannot present the frame");
    }
}

}  // namespace orvalen
