// Paints the plate: a moonlit night over layered mountains and still water, with a brush-like
// texture. Every value comes from a fixed hash, so the same build of this tool writes the same
// file byte for byte.
//
//   paint_plate OUT.png [WIDTHxHEIGHT]
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct Colour {
    double r, g, b;
};
Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Colour operator*(Colour a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Colour mix(Colour a, Colour b, double k) {
    return a * (1 - k) + b * k;
}
Colour rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

double smoothstep(double edge0, double edge1, double x) {
    const double k = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return k * k * (3 - 2 * k);
}

std::uint32_t hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ seed;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h >> 32);
}
double hash01(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    return hash(x, y, seed) / 4294967296.0;
}

// Smooth value noise in [0, 1].
double noise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const double tx = smoothstep(0, 1, x - fx), ty = smoothstep(0, 1, y - fy);
    const double top = hash01(ix, iy, seed) * (1 - tx) + hash01(ix + 1, iy, seed) * tx;
    const double bottom = hash01(ix, iy + 1, seed) * (1 - tx) + hash01(ix + 1, iy + 1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}
double fbm(double x, double y, int octaves, std::uint32_t seed) {
    double sum = 0, amplitude = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(x, y, seed + i * 101);
        norm += amplitude;
        amplitude *= 0.5;
        x *= 2.03;
        y *= 2.03;
    }
    return sum / norm;
}

constexpr double HORIZON = 0.63;  // the water line, as a fraction of the height
constexpr double MOON_U = 0.71, MOON_V = 0.2, MOON_R = 0.034;

class Painter {
  public:
    Painter(int w, int h) : w_(w), h_(h), aspect_(static_cast<double>(w) / h) {}

    // The picture above the water line, at fractions (u, v) of the plate.
    Colour upper(double u, double v) const {
        Colour c = sky(u, v);
        for (int layer = 0; layer < LAYERS; ++layer) {
            const double top = ridge(layer, u);
            if (v >= top) {
                c = mountain(layer, u, v, top);
            }
        }
        return c;
    }

    Colour pixel(int x, int y) const {
        const double u = (x + 0.5) / w_, v = (y + 0.5) / h_;
        Colour c = v < HORIZON ? upper(u, v) : water(u, v);
        c = shore(u, v, c);
        // Brush strokes: anisotropic noise along a slowly turning direction.
        const double angle = 0.35 + 1.2 * (fbm(u * 2.5, v * 2.5, 3, 71) - 0.5);
        const double along = (x * std::cos(angle) + y * std::sin(angle)) / 38.0;
        const double across = (-x * std::sin(angle) + y * std::cos(angle)) / 2.6;
        const double stroke = fbm(along, across, 3, 23) - 0.5;
        const double grain = hash01(x, y, 5) - 0.5;
        c = c * (1 + 0.075 * stroke + 0.018 * grain);
        // A soft vignette keeps the eye in the middle.
        const double du = (u - 0.5) * aspect_, dv = v - 0.48;
        return c * (1 - 0.22 * smoothstep(0.45, 1.05, std::sqrt(du * du + dv * dv)));
    }

  private:
    static constexpr int LAYERS = 4;

    Colour sky(double u, double v) const {
        const double k = v / HORIZON;
        Colour c = mix(rgb(7, 9, 28), rgb(22, 30, 74), smoothstep(0.0, 0.55, k));
        c = mix(c, rgb(58, 58, 108), smoothstep(0.45, 0.85, k));
        c = mix(c, rgb(138, 104, 122), smoothstep(0.78, 1.0, k) * 0.85);
        // The moon, its halo, and the clouds it lights.
        const double du = (u - MOON_U) * aspect_, dv = v - MOON_V;
        const double d = std::sqrt(du * du + dv * dv);
        c = c + rgb(150, 150, 175) * (0.55 * std::exp(-d / 0.09) + 0.18 * std::exp(-d / 0.35));
        const double clouds = fbm(u * 3.2 * aspect_, v * 15.0, 6, 11);
        const double band = smoothstep(0.05, 0.2, v) * (1 - smoothstep(0.42, 0.58, v));
        const double cover = smoothstep(0.5, 0.78, clouds) * band;
        const Colour lit = mix(rgb(52, 52, 96), rgb(170, 160, 180), std::exp(-d / 0.22));
        c = mix(c, lit, cover * 0.75);
        // A few faint painted stars where the sky is clear.
        const double cell = 0.004;
        const auto sx = static_cast<std::int64_t>(u * aspect_ / cell);
        const auto sy = static_cast<std::int64_t>(v / cell);
        if (hash01(sx, sy, 91) > 0.988 && cover < 0.1) {
            const double cu = (sx + 0.5) * cell, cv = (sy + 0.5) * cell;
            const double r = std::hypot(u * aspect_ - cu, v - cv) / (cell * 0.22);
            c = c + rgb(200, 200, 215) * (std::exp(-r * r) * 0.5 * (1 - smoothstep(0.3, 0.6, v)));
        }
        const double disc = 1 - smoothstep(MOON_R - 0.0025, MOON_R, d);
        const double craters = 0.9 + 0.1 * fbm(du * 60, dv * 60, 4, 5);
        return mix(c, rgb(246, 238, 214) * craters, disc);
    }

    // The top of a mountain layer at u, as v.
    double ridge(int layer, double u) const {
        static constexpr double base[LAYERS] = {0.50, 0.545, 0.585, 0.61};
        static constexpr double height[LAYERS] = {0.14, 0.1, 0.075, 0.045};
        static constexpr double frequency[LAYERS] = {2.2, 3.4, 4.6, 7.5};
        const double n =
            fbm(u * frequency[layer] * aspect_ + layer * 17.3, layer * 3.1, 6, 31 + layer);
        const double peaks = std::pow(n, 1.6);
        return base[layer] - height[layer] * (peaks * 1.7 - 0.35);
    }

    Colour mountain(int layer, double u, double v, double top) const {
        static const Colour body[LAYERS] = {rgb(70, 70, 118), rgb(48, 50, 92), rgb(28, 32, 64),
                                            rgb(13, 16, 34)};
        const Colour haze = rgb(128, 100, 124);
        Colour c = body[layer];
        // Haze gathers at the foot of the far ranges.
        const double depth = smoothstep(top, HORIZON, v);
        c = mix(c, haze, depth * (0.45 - layer * 0.1));
        // Moonlight catches the slopes facing it; rock shows as streaks down the face.
        const double slope = ridge(layer, u + 0.002) - ridge(layer, u - 0.002);
        const double facing = std::clamp(-slope * 60 * (u < MOON_U ? -1 : 1) + 0.3, 0.0, 1.0);
        const double rim = std::exp(-(v - top) / 0.006);
        c = c + rgb(120, 118, 150) * (0.25 * facing * rim * (1 - layer * 0.18));
        const double rock = fbm((u * 70 + v * 25) * aspect_, v * 30, 4, 41 + layer) - 0.5;
        return c * (1 + (0.05 + 0.06 * layer) * rock * (1 - depth));
    }

    Colour water(double u, double v) const {
        const double depth = (v - HORIZON) / (1 - HORIZON);
        // Still water: the mirror image, broken by slow, long ripples.
        const double ripple = fbm(u * 9 * aspect_, depth * 160, 3, 61) - 0.5;
        const double mirrored = HORIZON - (v - HORIZON) * 0.92;
        const double ru = u + ripple * 0.006 * (0.3 + depth);
        Colour c = upper(ru, std::max(0.0, mirrored + ripple * 0.004)) * 0.5 +
                   upper(ru, std::max(0.0, mirrored - 0.004)) * 0.5;
        c = mix(c, rgb(10, 14, 34), 0.35 + 0.35 * depth) * 0.9;
        // The moon's path on the water: short bright strokes under it.
        const double spread = 0.012 + 0.07 * depth;
        const double path = std::exp(-std::pow((u - MOON_U) / spread, 2));
        const double glint = smoothstep(0.58, 0.8, fbm(u * 70 * aspect_, depth * 420, 2, 67));
        c = c + rgb(230, 220, 200) * (path * glint * (0.9 - 0.5 * depth));
        // A pale line where the water meets the far shore.
        return c + rgb(120, 100, 120) * (0.35 * std::exp(-(v - HORIZON) / 0.0025));
    }

    // A dark near bank at the lower left, with pines against the water.
    static double bank_top(double u) {
        return 0.79 + 0.3 * smoothstep(0.08, 0.42, u) - 0.03 * std::sin(u * 23);
    }

    Colour shore(double u, double v, Colour c) const {
        double shade = v > bank_top(u) - 0.012 * fbm(u * 40, 1, 4, 83) ? 1 : 0;
        for (int tree = 0; tree < 9; ++tree) {
            const double tu = 0.015 + tree * 0.032 + 0.018 * hash01(tree, 0, 87);
            const double tall = 0.09 + 0.1 * hash01(tree, 1, 87) * (1 - tree * 0.06);
            const double foot = bank_top(tu) + 0.01;
            const double k = (foot - v) / tall;  // 0 at the foot, 1 at the tip
            if (k < 0 || k > 1) {
                continue;
            }
            // Tiers of branches, each wider at its bottom.
            const double tier = std::fmod(k * 7 + hash01(tree, 2, 87), 1.0);
            const double half = ((1 - k) * 0.03 * (0.55 + 0.45 * tier) + 0.001) / aspect_;
            if (std::abs(u - tu) < half) {
                shade = 1;
            }
        }
        const Colour ground = rgb(7, 9, 20) * (1 + 0.5 * fbm(u * 300, v * 300, 2, 89));
        return mix(c, ground, shade);
    }

    int w_;
    int h_;
    double aspect_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: paint_plate OUT.png [WIDTHxHEIGHT]\n");
        return 2;
    }
    int w = 3840, h = 2160;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) {
        std::fprintf(stderr, "bad size %s\n", argv[2]);
        return 2;
    }
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> image(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24), SDL_FreeSurface);
    if (!image) {
        std::fprintf(stderr, "cannot make the image: %s\n", SDL_GetError());
        return 1;
    }
    const Painter painter(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<std::uint8_t*>(image->pixels) +
                    static_cast<std::ptrdiff_t>(y) * image->pitch;
        for (int x = 0; x < w; ++x) {
            const Colour c = painter.pixel(x, y);
            // Dithered to bytes, so the wide gradients do not band.
            const double dither = hash01(x, y, 3) - 0.5;
            const double channels[3] = {c.r, c.g, c.b};
            for (int i = 0; i < 3; ++i) {
                row[x * 3 + i] = static_cast<std::uint8_t>(
                    std::clamp(std::floor(channels[i] * 255 + 0.5 + dither), 0.0, 255.0));
            }
        }
    }
    if (IMG_SavePNG(image.get(), argv[1]) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    return 0;
}
