#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "base/pixels.hpp"
#include "base/sdl_handles.hpp"
#include "layers/levels.hpp"
#include "layers/plate.hpp"
#include "shell/scene.hpp"
#include "shell/screen.hpp"
#include "shell/x11/fullscreen_hold.hpp"
#include "shell/x11/handed_window.hpp"
#include "shell/x11/sight_watch.hpp"

namespace orvalen {

// One window the saver draws in, with a view for each monitor it covers: each view has its own
// scene, sized to its monitor, over the one shared plate.
//
// What kind of window it is was decided when it was opened, and the loop never asks: the saver's
// own windows read the user's input and keep the size they were opened at; a window a daemon
// handed over reads no input, is drawn at whatever size the daemon gives it, and ends the saver
// when the daemon takes it away.
class SaverWindow {
  public:
    // One of the saver's own windows: `desktop` is where it lies on the desktop, `places` are
    // the views' rectangles in it, both in points.
    static SaverWindow own(WindowPtr window, PixelRect desktop, std::vector<PixelRect> places);
    // The window a daemon handed over, drawn whole as one view.
    static SaverWindow handed(std::unique_ptr<HandedWindow> window);

    // The saver's fullscreen window on X, when it runs by itself: it takes the keyboard and the
    // pointer while it shows, and stays above the windows other programs map.
    void hold_screen();

    SDL_Window* window() const { return window_; }
    // Whether the user's keys, buttons and pointer in this window are the saver's to hear.
    bool reads_input() const { return !handed_; }
    // Where the window lies on the desktop.
    const PixelRect& desktop() const { return desktop_; }
    // The sizes of the views in pixels (as the next draw makes them), and of those the window
    // may grow to, which the plate keeps its levels for.
    std::vector<ScreenSize> view_sizes() const;
    // The format frames are drawn in, which the plate is loaded for.
    Uint32 format() const { return screen_->format(); }

    // Builds a scene for each view over the plate, which is in format().
    void build_views(const SharedPlate& plate);
    // The monitors in the window changed: views in these places, over the same plate.
    void move_views(std::vector<PixelRect> places);
    // Looks at one event: the window's size, its pixels lost, its end.
    void notice(const SDL_Event& event);
    // True once the window is gone, and nothing more may be drawn in it. An X error about
    // anything else is a Failure.
    bool gone() const;

    // Once a pass, before draw: whether the frame is drawn and shown at all. Nothing is when X
    // says nothing of the window can be seen, or `screen_dark` (the server's own screen saver
    // blanked it, or DPMS darkened the monitors); the time goes on meanwhile, and the pass after
    // it can be seen again draws it whole, at that moment of the motion.
    bool shows(bool screen_dark);
    void draw(double t);
    void present();

  private:
    SaverWindow(WindowPtr own, std::unique_ptr<HandedWindow> handed, SDL_Window* window,
                PixelRect desktop, std::vector<PixelRect> places, std::unique_ptr<Screen> screen);

    // The window has another size: new views, and a whole frame at that size.
    void reshape(int w, int h);
    // The next frame draws every view whole and presents the whole window.
    void redraw_whole();

    struct View {
        View(const SharedPlate& plate, PixelRect place)
            : place(place), scene(plate, place.w, place.h) {}
        PixelRect place;
        Scene scene;
    };

    WindowPtr own_;
    std::unique_ptr<HandedWindow> handed_;
    std::unique_ptr<FullscreenHold> hold_;  // let go before the window closes
    std::unique_ptr<SightWatch> sight_;     // on X
    SDL_Window* window_;
    PixelRect desktop_;
    std::vector<PixelRect> places_;
    std::unique_ptr<Screen> screen_;  // of the window's size in desktop_
    SharedPlate plate_;
    std::vector<View> views_;
    std::vector<SDL_Rect> changed_;
    bool present_whole_ = true;
    bool showing_ = true;
};

}  // namespace orvalen
