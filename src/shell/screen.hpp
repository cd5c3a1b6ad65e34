#pragma once

#include <SDL.h>

#include <vector>

#include "base/sdl_handles.hpp"

namespace orvalen {

// The w x h surface of 32-bit pixels a mode draws on. It is the window's own surface while that
// has the size the scene was built for and 32-bit pixels. Otherwise (the window system gave the
// window another size, or the display has 15, 16 or 30-bit pixels) the scene draws on a private
// surface of the asked size, whose changed parts are copied onto the window's, converted and
// clipped by SDL, so a frame never writes outside the window's pixels.
class Screen {
  public:
    Screen(SDL_Window* window, int w, int h);

    // The pixel format frames are drawn in.
    Uint32 format() const { return format_; }
    // The surface to draw this frame on.
    SDL_Surface* surface();
    // True when the surface handed out last is not the one handed out before it, so the scene
    // must draw it whole.
    bool renewed() const { return renewed_; }
    // Shows the frame: only these rectangles changed, or all of it when `changed` is null.
    void present(const std::vector<SDL_Rect>* changed);

  private:
    // Copies a frame drawn on the private surface onto the window's: only these rectangles, or
    // all of it when `changed` is null. True when the whole window must then be presented.
    bool copy_to_window(const std::vector<SDL_Rect>* changed);

    SDL_Window* window_;
    int w_;
    int h_;
    Uint32 format_;
    SDL_Surface* window_surface_ = nullptr;
    SurfacePtr canvas_;
    bool on_canvas_ = false;
    bool renewed_ = true;
    bool handed_out_ = false;
};

}  // namespace orvalen
