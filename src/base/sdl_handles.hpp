/*
 * Gives SDL surfaces and windows a single owner that frees them through SDL, and lends a surface's
 * pixels as a view that owns nothing and must not outlive the surface.
 */
#pragma once

#include <SDL.h>

#include <memory>

#include "base/pixels.hpp"

namespace orvalen {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

// The pixels of a 32-bit surface.
inline PixelView view_of(SDL_Surface* surface) {
    return {static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h};
}

}  // namespace orvalen
