#pragma once

// The resize's cases, timed alike by bench.cpp (ours beside libyuv's ARGBScale) and by
// libraries.cpp (ours beside every library's mode): the crops the saver resizes at 720p, 1080p
// and 4K, on a busy picture.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/pixels.hpp"
#include "base/sdl_handles.hpp"
#include "layers/resize_kernels.hpp"

namespace bench {

// ORVALEN_TARGET names the only instruction set the resize may choose ("AVX2", "SSE4" ...);
// false, with the reason on standard error, when that one is not built or does not run here.
inline bool take_chosen_target() {
    const char* target = std::getenv("ORVALEN_TARGET");
    if (target == nullptr || *target == 0 ||
        orvalen::resize_detail::restrict_vector_kernels(target)) {
        return true;
    }
    std::fprintf(stderr, "ORVALEN_TARGET=%s is not built, or does not run here\n", target);
    return false;
}

constexpr Uint32 FORMAT = SDL_PIXELFORMAT_RGB888;

inline orvalen::SurfacePtr surface(int w, int h) {
    orvalen::SurfacePtr made(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, FORMAT));
    if (!made) {
        std::abort();
    }
    return made;
}

// A busy picture, so nothing runs faster for being flat.
inline orvalen::SurfacePtr plate(int w, int h) {
    orvalen::SurfacePtr made = surface(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(made->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * made->pitch);
        for (int x = 0; x < w; ++x) {
            row[x] = (static_cast<Uint32>(x) * 2654435761u) ^ (static_cast<Uint32>(y) * 40503u);
        }
    }
    return made;
}

struct Case {
    int cw, ch, w, h;
};
constexpr Case CASES[] = {
    {1853, 1042, 1280, 720},  {1861, 1047, 1920, 1080}, {3600, 2025, 1920, 1080},
    {3485, 1961, 3840, 2160}, {1163, 654, 1280, 720},   {1861, 1047, 3840, 2160},
    {2468, 1388, 1920, 1080},  // the 4K plate at 1080p, from its level sqrt(2) smaller
};

inline std::string case_name(const Case& c) {
    return std::to_string(c.cw) + "x" + std::to_string(c.ch) + "->" + std::to_string(c.w) + "x" +
           std::to_string(c.h);
}

// The crop sits inside a larger plate, as in the program: this far from its corner.
constexpr int CROP_X = 7;
constexpr int CROP_Y = 5;
constexpr int PLATE_MARGIN_W = 16;
constexpr int PLATE_MARGIN_H = 12;

inline orvalen::PixelRect crop_of(const Case& c) {
    return {CROP_X, CROP_Y, c.cw, c.ch};
}

inline orvalen::SurfacePtr plate_of(const Case& c) {
    return plate(c.cw + PLATE_MARGIN_W, c.ch + PLATE_MARGIN_H);
}

}  // namespace bench
