#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/sdl_handles.hpp"
#include "program.hpp"

namespace orvalen::testing {

// Screens and plates are XRGB8888, as the window surfaces of X11 and of SDL's off-screen driver.
inline constexpr Uint32 SCREEN_FORMAT = SDL_PIXELFORMAT_RGB888;

inline SurfacePtr make_surface(int w, int h, Uint32 format = SCREEN_FORMAT) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
    if (!surface) {
        // Ends the test as a failure, rather than handing a null surface to its next line.
        throw std::runtime_error(std::string("cannot make a surface: ") + SDL_GetError());
    }
    return surface;
}

inline Uint32& pixel_at(SDL_Surface* surface, int x, int y) {
    return reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface->pitch)[x];
}

// A detailed, deterministic plate: gradients, a checker and a hash per pixel, so that every
// pixel differs from its neighbours and any misplaced or unfiltered pixel shows.
inline SurfacePtr make_plate(int w, int h, Uint32 format = SCREEN_FORMAT) {
    SurfacePtr plate = make_surface(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t hash = (static_cast<std::uint32_t>(x) * 73856093u) ^
                                       (static_cast<std::uint32_t>(y) * 19349663u);
            const auto r = static_cast<Uint8>((x * 255) / std::max(1, w - 1));
            const auto g = static_cast<Uint8>((y * 255) / std::max(1, h - 1));
            const auto b = static_cast<Uint8>(((x / 8 + y / 8) % 2) * 160 + (hash >> 7) % 96);
            pixel_at(plate.get(), x, y) = SDL_MapRGB(plate->format, r, g, b);
        }
    }
    return plate;
}

// Red, green and blue of one pixel.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline Rgb rgb_at(SDL_Surface* surface, int x, int y) {
    Uint8 r, g, b;
    SDL_GetRGB(pixel_at(surface, x, y), surface->format, &r, &g, &b);
    return {r, g, b};
}
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Counts the pixels whose colour differs (all of them, and a failure, when the sizes differ); on
// a difference both images are written beside the test's working folder for a look.
inline int count_differences(SDL_Surface* actual, SDL_Surface* expected, const std::string& name) {
    if (actual->w != expected->w || actual->h != expected->h) {
        ADD_FAILURE() << name << ": " << actual->w << "x" << actual->h << " against " << expected->w
                      << "x" << expected->h;
        return expected->w * expected->h;
    }
    int differences = 0;
    for (int y = 0; y < expected->h; ++y) {
        for (int x = 0; x < expected->w; ++x) {
            differences += rgb_at(actual, x, y) == rgb_at(expected, x, y) ? 0 : 1;
        }
    }
    if (differences != 0) {
        IMG_SavePNG(actual, (name + "_actual.png").c_str());
        IMG_SavePNG(expected, (name + "_expected.png").c_str());
    }
    return differences;
}

// The names in a folder, sorted.
inline std::vector<std::string> files_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvalen-test-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace orvalen::testing
