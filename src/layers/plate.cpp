#include "layers/plate.hpp"

#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/failure.hpp"
#include "layers/crop_path.hpp"

namespace orvalen {
namespace {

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
    ~LibraryChatter() {
        restore();
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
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
    if (decoded->w < CropPath::MIN_SIDE || decoded->h < CropPath::MIN_SIDE) {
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
        const PixelView pixels = view_of(img.get());
        for (int y = 0; y < pixels.h; ++y) {
            auto* pixel = reinterpret_cast<Uint32*>(pixels.row(y));
            for (int x = 0; x < img->w; ++x) {
                pixel[x] |= alpha;
            }
        }
    }
    return img;
}

SharedPlate load_plate_beside_program(Uint32 screen_format) {
    const std::optional<std::filesystem::path> plate = find_plate();
    if (!plate) {
        throw Failure(PLATE_MISSING, PLATE_MISSING_STATUS);
    }
    return share_plate(load_plate(*plate, screen_format));
}

}  // namespace orvalen
