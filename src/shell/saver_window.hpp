#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "base/pixels.hpp"
#include "base/sdl_handles.hpp"
#include "layers/plate.hpp"
#include "shell/scene.hpp"
#include "shell/screen.hpp"

namespace orvalen {

// One window the saver draws in, and one view in it for each monitor it covers: each view has
// its own scene, sized to its monitor, over the one shared plate.
class SaverWindow {
  public:
    // `window` is the saver's own when `own` holds it, or one handed over. `desktop` is where the
    // window lies on the desktop; `places` are the views' rectangles in the window.
    SaverWindow(WindowPtr own, SDL_Window* window, PixelRect desktop,
                std::vector<PixelRect> places);

    SDL_Window* window() const { return window_; }
    const PixelRect& desktop() const { return desktop_; }
    // The views' rectangles in the window.
    const std::vector<PixelRect>& places() const { return places_; }
    // The format frames are drawn in, which the plate is loaded for.
    Uint32 format() const { return screen_->format(); }

    // Builds the views; the plate must be in format().
    void show(const SharedPlate& plate);
    // Draws a window handed over at its new size, as one view.
    void resize(int w, int h);
    // The next frame draws everything and presents the whole window.
    void redraw_all();
    // The next frame presents the whole window (its pixels on the display were lost).
    void present_all() { whole_ = true; }

    void draw(double t);
    void present();

  private:
    struct View {
        View(const SharedPlate& plate, PixelRect place)
            : place(place), scene(plate, place.w, place.h) {}
        PixelRect place;
        Scene scene;
    };

    WindowPtr own_;
    SDL_Window* window_;
    PixelRect desktop_;
    std::vector<PixelRect> places_;
    std::optional<Screen> screen_;
    SharedPlate plate_;
    std::vector<View> views_;
    std::vector<SDL_Rect> changed_;
    bool whole_ = true;
};

}  // namespace orvalen
