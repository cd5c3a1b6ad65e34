#include "layers/plate.hpp"

#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace orvalen {
namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;

// The motion: zoom, and the crop's centre as fractions of the plate.
constexpr double ZOOM_CENTRE = 1.1, ZOOM_AMPLITUDE = 0.035, ZOOM_PERIOD = 85;
constexpr double FX_CENTRE = 0.5, FX_AMPLITUDE = 0.018, FX_PERIOD = 113;
constexpr double FY_CENTRE = 0.46, FY_AMPLITUDE = 0.014, FY_PERIOD = 97, FY_PHASE = 1.1;
constexpr int MIN_PLATE_SIDE = 2;

std::uint8_t* row_of(SDL_Surface* surface, int y) {
    return static_cast<std::uint8_t*>(surface->pixels) +
           static_cast<std::ptrdiff_t>(y) * surface->pitch;
}
const std::uint8_t* row_of(const SDL_Surface* surface, int y) {
    return static_cast<const std::uint8_t*>(surface->pixels) +
           static_cast<std::ptrdiff_t>(y) * surface->pitch;
}

// Copies a rectangle between two surfaces of one format: source at (sx, sy), screen at (x, y).
void copy_rect(const SDL_Surface* source, int sx, int sy, SDL_Surface* screen, PixelRect rect) {
    const std::size_t bytes = static_cast<std::size_t>(rect.w) * 4;
    for (int row = 0; row < rect.h; ++row) {
        std::memcpy(row_of(screen, rect.y + row) + rect.x * 4,
                    row_of(source, sy + rect.y + row) + (sx + rect.x) * 4, bytes);
    }
}

// libpng prints its own reasons to standard error; while a plate is decoded they are kept
// aside, so that a failure is reported as one line with the reason in it.
class LibraryChatter {
  public:
    LibraryChatter() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ != nullptr ? ::dup(STDERR_FILENO) : -1;
        if (saved_ >= 0 && ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
    }
    ~LibraryChatter() { restore(); }
    LibraryChatter(const LibraryChatter&) = delete;
    LibraryChatter& operator=(const LibraryChatter&) = delete;

    // What was printed, on one line.
    std::string text() {
        restore();
        std::string said;
        if (file_ != nullptr) {
            std::rewind(file_);
            for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
                said += c == '\n' ? ' ' : static_cast<char>(c);
            }
        }
        while (!said.empty() && said.back() == ' ') {
            said.pop_back();
        }
        return said;
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace

std::optional<std::filesystem::path> find_plate_in(const std::filesystem::path& folder) {
    std::filesystem::path candidate = folder / PLATE_FILE;
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) {
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_plate() {
    // The kernel's link names the real executable, with every symlink resolved.
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return find_plate_in(program.parent_path());
}

SurfacePtr load_plate(const std::filesystem::path& path, Uint32 screen_format) {
    if (SDL_BYTESPERPIXEL(screen_format) != 4) {
        throw Failure(std::string("cannot draw on a screen in pixel format ") +
                      SDL_GetPixelFormatName(screen_format) + ": 32-bit pixels are needed");
    }
    LibraryChatter chatter;
    SurfacePtr decoded(IMG_Load(path.c_str()));
    const std::string said = chatter.text();
    if (!decoded) {
        std::string reason = IMG_GetError();
        if (!said.empty()) {
            reason += " (" + said + ")";
        }
        throw Failure("cannot decode the plate " + path.string() + ": " + reason);
    }
    if (decoded->w < MIN_PLATE_SIDE || decoded->h < MIN_PLATE_SIDE) {
        throw Failure("the plate " + path.string() + " is " + std::to_string(decoded->w) + "x" +
                      std::to_string(decoded->h) + " pixels; it must be at least 2x2");
    }
    SurfacePtr img(SDL_ConvertSurfaceFormat(decoded.get(), screen_format, 0));
    if (!img) {
        throw sdl_failure("cannot convert the plate to the screen's pixel format");
    }
    // The plate is drawn opaque, whatever alpha the file carried.
    const Uint32 alpha = img->format->Amask;
    if (alpha != 0) {
        for (int y = 0; y < img->h; ++y) {
            auto* pixel = reinterpret_cast<Uint32*>(row_of(img.get(), y));
            for (int x = 0; x < img->w; ++x) {
                pixel[x] |= alpha;
            }
        }
    }
    return img;
}

CropPath::CropPath(int pw, int ph, int w, int h)
    : pw(pw),
      ph(ph),
      w(w),
      h(h),
      s(std::max(static_cast<double>(w) / pw, static_cast<double>(h) / ph)) {}

PixelRect CropPath::at(double t) const {
    const double z = ZOOM_CENTRE + ZOOM_AMPLITUDE * std::sin(TWO_PI * t / ZOOM_PERIOD);
    int cw = static_cast<int>(w / (s * z));
    int ch = static_cast<int>(h / (s * z));
    cw = std::max(MIN_PLATE_SIDE, std::min(pw, cw));
    ch = std::max(MIN_PLATE_SIDE, std::min(ph, ch));
    const double fx = FX_CENTRE + FX_AMPLITUDE * std::sin(TWO_PI * t / FX_PERIOD);
    const double fy = FY_CENTRE + FY_AMPLITUDE * std::sin(TWO_PI * t / FY_PERIOD + FY_PHASE);
    int cx = static_cast<int>(fx * pw - cw / 2.0);
    int cy = static_cast<int>(fy * ph - ch / 2.0);
    cx = std::max(0, std::min(pw - cw, cx));
    cy = std::max(0, std::min(ph - ch, cy));
    return {cx, cy, cw, ch};
}

CruisePlate::CruisePlate(int w, int h, Uint32 screen_format)
    : CruisePlate(
          [&] {
              std::optional<std::filesystem::path> plate = find_plate();
              if (!plate) {
                  throw Failure(PLATE_MISSING, PLATE_MISSING_STATUS);
              }
              return load_plate(*plate, screen_format);
          }(),
          w, h) {}

CruisePlate::CruisePlate(SurfacePtr img, int w, int h)
    : img_(std::move(img)), path_(img_->w, img_->h, w, h) {}

void CruisePlate::draw(SDL_Surface* screen, PixelRect crop) {
    drawn_crop_ = crop;
    const PixelRect whole{0, 0, path_.w, path_.h};
    if (crop.w == path_.w && crop.h == path_.h) {
        copy_rect(img_.get(), crop.x, crop.y, screen, whole);
        return;
    }
    if (resized_crop_ != crop) {
        if (!resized_) {
            resized_.reset(
                SDL_CreateRGBSurfaceWithFormat(0, path_.w, path_.h, 32, img_->format->format));
            if (!resized_) {
                throw sdl_failure("cannot make the resized plate's surface");
            }
        }
        // Resized into the kept copy and onto the screen in one pass.
        resizer_.resize(static_cast<const std::uint8_t*>(img_->pixels), img_->pitch, crop,
                        static_cast<std::uint8_t*>(resized_->pixels), resized_->pitch, path_.w,
                        path_.h, static_cast<std::uint8_t*>(screen->pixels), screen->pitch);
        resized_crop_ = crop;
        return;
    }
    copy_rect(resized_.get(), 0, 0, screen, whole);
}

void CruisePlate::restore(SDL_Surface* screen, const PixelRect* rects, std::size_t count) const {
    const bool straight = drawn_crop_.w == path_.w && drawn_crop_.h == path_.h;
    const SDL_Surface* source = straight ? img_.get() : resized_.get();
    const int sx = straight ? drawn_crop_.x : 0;
    const int sy = straight ? drawn_crop_.y : 0;
    for (std::size_t i = 0; i < count; ++i) {
        copy_rect(source, sx, sy, screen, rects[i]);
    }
}

}  // namespace orvalen
