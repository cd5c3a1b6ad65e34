// Writes a photo-like plate for the figures: detail everywhere (fine grain over several scales
// of soft structure), so that no part of it is cheap to resize or compress.
//   photo_plate OUT.png WIDTHxHEIGHT
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/sdl_handles.hpp"

namespace {

// Unsigned arithmetic wraps, so the same x, y and seed give the same value on every run and the
// plate can be made again exactly.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth noise in 0..1 at a cell size, from the corners' hashes.
double value_noise(int x, int y, int cell, std::uint32_t seed) {
    // With x = 96 and a cell of 64, cx is 1 and fx is 0.5: halfway between the corners at 64 and
    // 128. Neighbouring cells share their corners, so no step shows at a border.
    const int cx = x / cell;
    const int cy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell;
    const double fy = static_cast<double>(y % cell) / cell;
    auto corner = [&](int i, int j) { return (hash(cx + i, cy + j, seed) & 0xffff) / 65535.0; };
    const double top = corner(0, 0) * (1 - fx) + corner(1, 0) * fx;
    const double bottom = corner(0, 1) * (1 - fx) + corner(1, 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

}  // namespace

int main(int argc, char** argv) {
    int w = 0;
    int h = 0;
    if (argc != 3 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 2 || h < 2) {
        std::fprintf(stderr, "usage: photo_plate OUT.png WIDTHxHEIGHT\n");
        return 2;
    }
    const orvalen::SurfacePtr image(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24));
    if (!image) {
        std::fprintf(stderr, "photo_plate: %s\n", SDL_GetError());
        return 1;
    }
    for (int y = 0; y < h; ++y) {
        // Rows are found by the pitch, which can be larger than w * 3 when SDL pads them.
        auto* row = static_cast<std::uint8_t*>(image->pixels) +
                    static_cast<std::ptrdiff_t>(y) * image->pitch;
        for (int x = 0; x < w; ++x) {
            // The weights add up to 1, so soft stays in 0..1. Each scale has a seed of its own, so
            // the layers do not share corner values.
            const double soft = 0.5 * value_noise(x, y, 512, 1) + 0.3 * value_noise(x, y, 64, 2) +
                                0.2 * value_noise(x, y, 8, 3);
            for (int c = 0; c < 3; ++c) {
                // Grain lies within 0.125 either side of 0, and the seeds 10 to 12 make it differ
                // between the channels.
                const double grain = ((hash(x, y, 10 + c) & 0xff) / 255.0 - 0.5) * 0.25;
                const double tint = 0.7 + 0.3 * std::sin(c * 2.1 + soft * 6);
                // Grain can push the sum below 0 or above 1, and a double outside a byte's range
                // must not be cast to one.
                const double value = std::fmin(1, std::fmax(0, soft * tint + grain));
                row[x * 3 + c] = static_cast<std::uint8_t>(value * 255);
            }
        }
    }
    if (IMG_SavePNG(image.get(), argv[1]) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    return 0;
}
