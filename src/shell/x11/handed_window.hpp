#pragma once

#include <SDL.h>

#include <string>

#include "base/sdl_handles.hpp"
#include "layers/levels.hpp"

namespace orvalen {

// The window a screensaver daemon (XScreenSaver, XSecureLock) hands over in XSCREENSAVER_WINDOW.
// The saver only draws in it: it never asks for its input, and never touches its title, cursor,
// size or stacking. The daemon may resize it, and destroys it when the saver is to end.
class HandedWindow {
  public:
    // The window the variable's text names, on SDL's X display (SDL's video must be up).
    explicit HandedWindow(const std::string& text);
    ~HandedWindow();
    HandedWindow(const HandedWindow&) = delete;
    HandedWindow& operator=(const HandedWindow&) = delete;

    SDL_Window* get() const { return window_.get(); }
    // The window's size now.
    ScreenSize size() const;
    // The size it may grow to: that of the display it is on, or its own if larger.
    ScreenSize largest() const;

    // Looks at one event for the window's end (SDL_SYSWMEVENT carries X's own events).
    void notice(const SDL_Event& event);
    // True once the window is gone: nothing more may be drawn in it.
    bool lost() const;

  private:
    unsigned long id_ = 0;
    WindowPtr window_;
    void* display_ = nullptr;  // X's Display, kept opaque so this header needs no Xlib
    bool gone_ = false;        // DestroyNotify came
};

}  // namespace orvalen
