#pragma once

#include <SDL.h>

#include <vector>

#include "base/pixels.hpp"
#include "layers/cruise_plate.hpp"
#include "layers/plate.hpp"
#include "layers/twinkle.hpp"

namespace orvalen {

// The picture: the plate, then the stars over it.
//
// What a frame shows depends only on t and the screen size. While the plate's crop is unchanged,
// a step puts back only the pixels the stars touched, so it relies on the screen still holding
// the frame drawn last: whoever hands step a new surface, or one that anything else has drawn
// on, calls redraw_all() first.
class Scene {
  public:
    // The plate is already in the screen's pixel format; several scenes may share it.
    Scene(SharedPlate plate, int w, int h);

    // The next step draws every pixel of the screen.
    void redraw_all() { plate_.redraw_all(); }

    void step(SDL_Surface* screen, double t);

    // What the last step changed: the whole screen, or only these rectangles.
    bool changed_everything() const { return plate_.redrew(); }
    const std::vector<SDL_Rect>& changed_rects() const { return changed_; }

  private:
    CruisePlate plate_;
    Twinkle twinkle_;
    std::vector<SDL_Rect> changed_;
};

}  // namespace orvalen
