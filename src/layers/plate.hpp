#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>

#include "layers/resize.hpp"
#include "shell/sdl.hpp"

namespace orvalen {

inline constexpr const char* PLATE_FILE = "plate.png";
inline constexpr const char* PLATE_MISSING = "plate.png not found beside the program";
inline constexpr int PLATE_MISSING_STATUS = 1;

// The plate beside the program's own executable (the real file, so a symlink to the program
// from elsewhere still finds it), or nothing.
std::optional<std::filesystem::path> find_plate();
// The plate in one folder: any entry of that name counts, a symlink only when its target exists.
std::optional<std::filesystem::path> find_plate_in(const std::filesystem::path& folder);

// Decodes the plate and converts it to the screen's pixel format, opaque.
SurfacePtr load_plate(const std::filesystem::path& path, Uint32 screen_format);

// The slow cruise of the view over the plate: a zoom on an 85 s sine and a centre on a
// Lissajous figure, clamped so the crop never leaves the plate.
struct CropPath {
    CropPath(int pw, int ph, int w, int h);
    PixelRect at(double t) const;

    int pw;
    int ph;
    int w;
    int h;
    double s;  // cover scale: the smallest at which the plate covers the screen
};

// The bottom layer: this frame's crop of the plate, filling the whole screen.
class CruisePlate {
  public:
    // Finds and loads the plate for a screen of w x h in the given pixel format.
    CruisePlate(int w, int h, Uint32 screen_format);
    // Uses a plate already converted to the screen's pixel format.
    CruisePlate(SurfacePtr img, int w, int h);

    void step(SDL_Surface* screen, double t) { draw(screen, path_.at(t)); }
    // Draws a crop already taken from path().
    void draw(SDL_Surface* screen, PixelRect crop);

    // Redraws only these rectangles of the crop drawn last; the screen must still show that
    // frame elsewhere.
    void restore(SDL_Surface* screen, const PixelRect* rects, std::size_t count) const;

    const CropPath& path() const { return path_; }

  private:
    SurfacePtr img_;
    CropPath path_;
    Resizer resizer_;
    // The last resized crop: the crop is whole plate pixels, so it stays the same for several
    // frames in a row.
    SurfacePtr resized_;
    std::optional<PixelRect> resized_crop_;
    PixelRect drawn_crop_;
};

}  // namespace orvalen
