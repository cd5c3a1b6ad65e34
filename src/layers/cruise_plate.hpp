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

    // Draws a crop taken from path(), covering the whole screen.
    void draw(SDL_Surface* screen, PixelRect crop);

    const CropPath& path() const { return path_; }

  private:
    SharedPlate plate_;
    CropPath path_;
    Resizer resizer_;
};

}  // namespace orvalen
