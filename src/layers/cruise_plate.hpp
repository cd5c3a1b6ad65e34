#pragma once

#include <SDL.h>

#include <cstddef>
#include <optional>

#include "base/pixels.hpp"
#include "base/sdl_handles.hpp"
#include "layers/crop_path.hpp"
#include "layers/plate.hpp"
#include "layers/resize.hpp"

namespace orvalen {

// The bottom layer: this frame's crop of the plate, filling the whole screen.
class CruisePlate {
  public:
    // The plate is already in the screen's pixel format.
    CruisePlate(SharedPlate plate, int w, int h);

    // Draws the crop at time t over the whole screen. The crop moves in whole plate pixels, so
    // most frames find the one already on the screen, and leave the screen as it is.
    void step(SDL_Surface* screen, double t);
    // Whether the last step drew the screen anew.
    bool redrew() const { return redrew_; }
    // The next step draws the screen whole (it is new, or something else drew on it).
    void redraw_all() { on_screen_.reset(); }

    // Draws one crop of the plate, in its pixels, over the whole screen.
    void draw_crop(SDL_Surface* screen, PixelRect crop);

    const CropPath& path() const { return path_; }

  private:
    SharedPlate plate_;
    CropPath path_;
    Resizer resizer_;
    std::optional<PixelRect> on_screen_;  // the crop the screen shows, when it is known
    bool redrew_ = true;
};

}  // namespace orvalen
