#pragma once

#include <SDL.h>

#include "shell/sdl.hpp"

namespace orvalen {

// The w x h surface a mode draws on. It is the window's own surface while that has the size the
// scene was built for; if the window system gives the window another size, the scene draws on
// a private surface of the asked size, which is copied onto the window's, so a frame never
// writes outside the window's pixels.
class Screen {
  public:
    Screen(SDL_Window* window, int w, int h);

    // The surface to draw this frame on.
    SDL_Surface* surface();
    // Puts a frame drawn on a private surface onto the window's; true when it did, since the
    // whole window must then be presented.
    bool settle();

  private:
    SDL_Window* window_;
    int w_;
    int h_;
    SDL_Surface* window_surface_ = nullptr;
    SurfacePtr canvas_;
};

}  // namespace orvalen
