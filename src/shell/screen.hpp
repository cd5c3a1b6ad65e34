#pragma once

#include <SDL.h>

#include <vector>

#include "base/sdl_handles.hpp"
#include "layers/levels.hpp"

namespace orvalen {

// Where a window's frames are drawn, and how they reach the display.
class WindowScreen {
  public:
    virtual ~WindowScreen() = default;

    // The pixel format frames are drawn in.
    virtual Uint32 format() const = 0;
    // The frame's size in pixels now. It may change while the window lives (a HiDPI window
    // moved to an output of another scale); the views are then made anew at the new size.
    virtual ScreenSize size() const = 0;
    // The surface to draw this frame on.
    virtual SDL_Surface* surface() = 0;
    // True when the surface handed out last is not the one handed out before it, so the scene
    // must draw it whole.
    virtual bool renewed() const = 0;
    // Shows the frame: only these rectangles changed, or all of it when `changed` is null.
    virtual void present(const std::vector<SDL_Rect>* changed) = 0;
};

// The w x h surface of 32-bit pixels a mode draws on. It is the window's own surface while that
// has the size the scene was built for and 32-bit pixels. Otherwise (the window system gave the
// window another size, or the display has 15, 16 or 30-bit pixels) the scene draws on a private
// surface of the asked size, whose changed parts are copied onto the window's, converted and
// clipped by SDL, so a frame never writes outside the window's pixels.
class Screen final : public WindowScreen {
  public:
    Screen(SDL_Window* window, int w, int h);

    Uint32 format() const override { return format_; }
    ScreenSize size() const override { return {w_, h_}; }
    SDL_Surface* surface() override;
    bool renewed() const override { return renewed_; }
    void present(const std::vector<SDL_Rect>* changed) override;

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
