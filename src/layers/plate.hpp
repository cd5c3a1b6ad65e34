#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/pixels.hpp"
#include "base/sdl_handles.hpp"
#include "layers/levels.hpp"

namespace orvalen {

inline constexpr const char* PLATE_FILE = "plate.png";
inline constexpr const char* PLATE_MISSING = "plate.png not found beside the program";
inline constexpr int PLATE_MISSING_STATUS = 1;

// The plate beside the program's own executable (the real file, so a symlink to the program
// from elsewhere still finds it), or nothing.
std::optional<std::filesystem::path> find_plate();
// The plate in one folder: any entry of that name counts, a symlink only when its target exists.
std::optional<std::filesystem::path> find_plate_in(const std::filesystem::path& folder);

// Asked now and then while a plate loads, which can take seconds: false stops the load, which
// then throws LoadStopped.
using KeepLoading = std::function<bool()>;
struct LoadStopped {};

// Decodes the plate and converts it to the screen's pixel format, opaque, whole. A PNG is read
// row by row by libpng, any other picture by SDL_image. A PNG whose header claims more pixels
// than fit in memory, or than its data can hold, is refused before anything is allocated for
// them. keep_loading is asked at least every few hundredths of a second.
SurfacePtr load_plate(const std::filesystem::path& path, Uint32 screen_format,
                      const KeepLoading& keep_loading = {});

class Plate;
class PlateMaker;
using SharedPlate = std::shared_ptr<const Plate>;

// The same plate with its levels for these screens, which are made row by row as the plate's
// rows are decoded (for a PNG), so that the plate itself is never whole in memory unless a
// screen uses it.
SharedPlate load_plate_levels(const std::filesystem::path& path, Uint32 screen_format,
                              const std::vector<ScreenSize>& screens,
                              const KeepLoading& keep_loading = {});

// The decoded plate, read-only, with the smaller levels the screens it is shown on use (see
// levels.hpp): one copy serves every view of it, whatever their sizes. Levels no screen uses
// are not kept, the plate itself included.
class Plate {
  public:
    struct Level {
        int index = 0;  // the level: its pixels are level_factor(index) times larger on each side
        ConstPixelView pixels;
    };

    // An image of 32-bit pixels, at least CropPath::MIN_SIDE on each side, for these screens.
    Plate(SurfacePtr image, const std::vector<ScreenSize>& screens,
          const KeepLoading& keep_loading = {});

    // The size of the plate itself (level 0), in which crops are measured.
    int width() const { return w_; }
    int height() const { return h_; }
    Uint32 format() const { return format_; }

    // The kept level nearest `wanted`: the deepest kept one not deeper, or else the shallowest.
    Level level(int wanted) const;
    // The levels kept, shallowest first.
    std::vector<int> kept() const;
    // Whether every frame these screens draw has a level no coarser than level_for asks. A
    // screen larger than those the plate was made for may need a finer level than it kept.
    bool serves(const std::vector<ScreenSize>& screens) const;

  private:
    friend class PlateMaker;
    Plate(int w, int h, Uint32 format) : w_(w), h_(h), format_(format) {}

    int w_;
    int h_;
    Uint32 format_;
    // The pixels of the levels made here, left uninitialised until their rows are made (SDL
    // would clear a surface's pixels, which at 4K costs as much as making a level's rows).
    std::vector<std::unique_ptr<std::uint8_t[]>> made_;
    std::vector<SurfacePtr> levels_;  // by index; empty where not kept; goes before made_
};

inline SharedPlate share_plate(SurfacePtr image, const std::vector<ScreenSize>& screens) {
    return std::make_shared<const Plate>(std::move(image), screens);
}

// A PNG plate decoded ahead, on a thread of its own, while the display comes up and before the
// screens it is for are known: its rows are held, as 8-bit red, green and blue, until a load
// takes them, as many as the limits below allow, the rest decoded as rows are taken. The first
// load_plate_levels below takes them; a file that is not a PNG, or a second load, is read anew.
// Made, loaded from and ended on one thread; its end stops the decode at once.
class PlateReadAhead {
  public:
    // The rows held at most: the whole of a plate of up to 3840 x 2160 pixels, which is decoded
    // meanwhile, and only the first 4 MB of a larger one, whose decode takes far longer than the
    // display's start.
    static constexpr std::size_t WHOLE_UP_TO = std::size_t{3840} * 2160 * 3;
    static constexpr std::size_t LARGE_PLATE_BYTES = std::size_t{4} << 20;

    // The plate beside the program, if there is one.
    PlateReadAhead();
    explicit PlateReadAhead(const std::filesystem::path& path,
                            std::size_t whole_up_to = WHOLE_UP_TO,
                            std::size_t large_plate_bytes = LARGE_PLATE_BYTES);
    ~PlateReadAhead();
    PlateReadAhead(const PlateReadAhead&) = delete;
    PlateReadAhead& operator=(const PlateReadAhead&) = delete;

    struct Reader;

  private:
    friend SharedPlate load_plate_levels(PlateReadAhead& ahead, Uint32 screen_format,
                                         const std::vector<ScreenSize>& screens,
                                         const KeepLoading& keep_loading);
    std::unique_ptr<Reader> reader_;  // none when there was no plate to read
    bool taken_ = false;
};

// The plate read ahead, with its levels for these screens: the same as load_plate_levels of its
// file, and the same failures. keep_loading is asked while rows are waited for, too.
SharedPlate load_plate_levels(PlateReadAhead& ahead, Uint32 screen_format,
                              const std::vector<ScreenSize>& screens,
                              const KeepLoading& keep_loading = {});

// The plate beside the program, loaded for the screen's pixel format and these screens. No plate
// there is a Failure with PLATE_MISSING and PLATE_MISSING_STATUS.
SharedPlate load_plate_beside_program(Uint32 screen_format, const std::vector<ScreenSize>& screens,
                                      const KeepLoading& keep_loading = {});

}  // namespace orvalen
