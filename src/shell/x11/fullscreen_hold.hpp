#pragma once

#include <SDL.h>

namespace orvalen {

// What the fullscreen saver that runs by itself holds on X while it shows: the keyboard and the
// pointer, so that a window another program maps (a dialog, a chat window that a window manager
// focuses) hears no key or click meant to end the saver; and the top of the stack, above the
// ordinary windows other programs map. Override-redirect windows (a locker, another fullscreen
// program) stay above it: they are the ones that cover it on purpose. So does another saver's
// window of this program's title (an idle daemon starting a second saver over the first): the newer
// one holds the screen until it goes.
//
// SDL lets both grabs go whenever it changes the window's focus or shows or hides it, and a grab
// fails while another client (a window manager at work) holds one, so they are taken again on the
// next pass until they hold.
class FullscreenHold {
  public:
    // Holds for `window`, one of SDL's on X.
    explicit FullscreenHold(SDL_Window* window);
    ~FullscreenHold();
    FullscreenHold(const FullscreenHold&) = delete;
    FullscreenHold& operator=(const FullscreenHold&) = delete;

    // Looks at one event: SDL's changes of the window, and another program's window mapped.
    void notice(const SDL_Event& event);
    // Once a pass: takes what is not held. `wanted` false lets both go (nobody sees the saver, and
    // whatever covers it may want the keyboard).
    void keep(bool wanted);

  private:
    // Whether the mapped window, or the one a window manager framed in it, has this window's title.
    bool another_saver(unsigned long mapped) const;

    SDL_Window* window_;
    void* display_ = nullptr;  // SDL's X Display, kept opaque so this header needs no Xlib
    unsigned long id_ = 0;
    unsigned long root_ = 0;
    bool keyboard_ = false;
    bool pointer_ = false;
    unsigned long newer_ = 0;  // another saver's window mapped over this one, while it shows
};

}  // namespace orvalen
