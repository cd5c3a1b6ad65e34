#pragma once

#include <SDL.h>

#include <vector>

#include "layers/plate.hpp"
#include "layers/twinkle.hpp"

namespace orvalen {

// The picture: the plate, then the stars over it.
//
// What a frame shows depends only on t and the screen size. When the crop is unchanged and the
// screen is the one drawn last, only the pixels the stars touched are put back, so nothing else
// may draw on the screen between two steps.
class Scene {
  public:
    // Finds and loads the plate; the display must be open, since the plate takes the screen's
    // pixel format.
    Scene(int w, int h, Uint32 screen_format);
    Scene(SurfacePtr plate, int w, int h);

    void step(SDL_Surface* screen, double t);

    // What the last step changed: the whole screen, or only these rectangles.
    bool changed_everything() const { return changed_everything_; }
    const std::vector<SDL_Rect>& changed_rects() const { return changed_; }

  private:
    CruisePlate plate_;
    Twinkle twinkle_;

    const SDL_Surface* last_screen_ = nullptr;
    const void* last_pixels_ = nullptr;
    PixelRect last_crop_;
    bool changed_everything_ = true;
    std::vector<SDL_Rect> changed_;
};

}  // namespace orvalen
