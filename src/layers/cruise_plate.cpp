#include "layers/cruise_plate.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvalen {
namespace {

// Copies a rectangle between two views of one format: source at (sx, sy), screen at (x, y).
void copy_rect(ConstPixelView source, int sx, int sy, PixelView screen, PixelRect rect) {
    const std::size_t bytes = static_cast<std::size_t>(rect.w) * 4;
    for (int row = 0; row < rect.h; ++row) {
        std::memcpy(screen.row(rect.y + row) + rect.x * 4,
                    source.row(sy + rect.y + row) + (sx + rect.x) * 4, bytes);
    }
}

}  // namespace

CruisePlate::CruisePlate(SharedPlate plate, int w, int h)
    : plate_(std::move(plate)), path_(plate_->width(), plate_->height(), w, h) {}

void CruisePlate::step(SDL_Surface* screen, double t) {
    const PixelRect crop = path_.at(t);
    redrew_ = on_screen_ != crop;
    if (redrew_) {
        draw_crop(screen, crop);
        on_screen_ = crop;
    }
}

void CruisePlate::draw_crop(SDL_Surface* screen, PixelRect crop) {
    const Plate::Level level = plate_->level(level_for(crop, path_.w, path_.h));
    if (level.index == 0 && crop.w == path_.w && crop.h == path_.h) {
        copy_rect(level.pixels, crop.x, crop.y, view_of(screen), {0, 0, path_.w, path_.h});
        return;
    }
    // The crop on the level: its corner and size divided by the level's factor, kept
    // fractional, within the whole level pixels it touches.
    const double factor = level_factor(level.index);
    const double x = crop.x / factor;
    const double y = crop.y / factor;
    const double w = crop.w / factor;
    const double h = crop.h / factor;
    const int left = static_cast<int>(std::floor(x));
    const int top = static_cast<int>(std::floor(y));
    const int right = std::min(level.pixels.w, static_cast<int>(std::ceil(x + w)));
    const int bottom = std::min(level.pixels.h, static_cast<int>(std::ceil(y + h)));
    const SourceWindow window{{left, top, right - left, bottom - top}, x - left, y - top, w, h};
    PixelView target = view_of(screen);
    target.w = path_.w;
    target.h = path_.h;
    resizer_.resize(level.pixels, window, target);
}

}  // namespace orvalen
