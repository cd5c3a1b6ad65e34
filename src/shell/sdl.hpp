/*
 * Turns SDL's error returns into exceptions, both when video starts and when a window's surface is
 * fetched.
 */
#pragma once

#include <SDL.h>

#include "base/failure.hpp"
#include "base/sdl_handles.hpp"

namespace orvalen {

// Initialises SDL's video subsystem for the life of the object.
class VideoSession {
  public:
    VideoSession() {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            throw sdl_failure("cannot initialise the display");
        }
    }
    // Shuts down all of SDL, so windows must be destroyed before this object.
    ~VideoSession() { SDL_Quit(); }
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;
};

// SDL owns the surface: callers never free it, and fetch it again after a resize, which
// invalidates it.
inline SDL_Surface* window_surface(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        throw sdl_failure("cannot get the window's surface");
    }
    return surface;
}

}  // namespace orvalen
