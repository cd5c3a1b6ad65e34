#include "layers/cruise_plate.hpp"

#include <cstring>

#include "base/failure.hpp"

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

void CruisePlate::draw(SDL_Surface* screen, PixelRect crop) {
    drawn_crop_ = crop;
    const PixelRect whole{0, 0, path_.w, path_.h};
    if (crop.w == path_.w && crop.h == path_.h) {
        copy_rect(plate_->pixels(), crop.x, crop.y, view_of(screen), whole);
        return;
    }
    if (resized_crop_ != crop) {
        if (!resized_) {
            resized_.reset(
                SDL_CreateRGBSurfaceWithFormat(0, path_.w, path_.h, 32, plate_->format()));
            if (!resized_) {
                throw sdl_failure("cannot make the resized plate's surface");
            }
        }
        // Resized into the kept copy and onto the screen in one pass.
        PixelView target = view_of(screen);
        target.w = path_.w;
        target.h = path_.h;
        const PixelView kept = view_of(resized_.get());
        resizer_.resize(plate_->pixels(), crop, target, &kept);
        resized_crop_ = crop;
        return;
    }
    copy_rect(view_of(resized_.get()), 0, 0, view_of(screen), whole);
}

void CruisePlate::restore(SDL_Surface* screen, const PixelRect* rects, std::size_t count) const {
    const bool straight = drawn_crop_.w == path_.w && drawn_crop_.h == path_.h;
    const ConstPixelView source = straight ? plate_->pixels() : view_of(resized_.get());
    const int sx = straight ? drawn_crop_.x : 0;
    const int sy = straight ? drawn_crop_.y : 0;
    for (std::size_t i = 0; i < count; ++i) {
        copy_rect(source, sx, sy, view_of(screen), rects[i]);
    }
}

}  // namespace orvalen
