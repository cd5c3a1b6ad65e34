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

    // Redraws only these rectangles of the crop drawn last; the screen must still show that
    // frame elsewhere.
    void restore(SDL_Surface* screen, const PixelRect* rects, std::size_t count) const;

    const CropPath& path() const { return path_; }

  private:
    SharedPlate plate_;
    CropPath path_;
    Resizer resizer_;
    // The last resized crop: the crop is whole plate pixels, so it stays the same for several
    // frames in a row.
    SurfacePtr resized_;
    std::optional<PixelRect> resized_crop_;
    PixelRect drawn_crop_;
};

}  // namespace orvalen
