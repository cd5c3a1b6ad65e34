#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "base/pixels.hpp"
#include "base/sdl_handles.hpp"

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

// The decoded plate, read-only: one copy serves every view of it, whatever their sizes.
class Plate {
  public:
    // An image of 32-bit pixels, at least CropPath::MIN_SIDE on each side.
    explicit Plate(SurfacePtr image) : image_(std::move(image)) {}

    ConstPixelView pixels() const { return view_of(image_.get()); }
    int width() const { return image_->w; }
    int height() const { return image_->h; }
    Uint32 format() const { return image_->format->format; }

  private:
    SurfacePtr image_;
};
using SharedPlate = std::shared_ptr<const Plate>;

inline SharedPlate share_plate(SurfacePtr image) {
    return std::make_shared<const Plate>(std::move(image));
}

// The plate beside the program, loaded for the screen's pixel format. No plate there is a
// Failure with PLATE_MISSING and PLATE_MISSING_STATUS.
SharedPlate load_plate_beside_program(Uint32 screen_format);

}  // namespace orvalen
