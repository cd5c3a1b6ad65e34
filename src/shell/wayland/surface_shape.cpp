/*
 * Delays a new shape until it has stood unchanged long enough; follow() must keep being called
 * with the same shape, since only a call can notice that the time has passed.
 */
#include "shell/wayland/surface_shape.hpp"

#include "shell/wayland/surface_scale.hpp"

namespace orvalen {

ScreenSize SurfaceShape::pixels() const {
    return buffer_pixels(points, scale, fraction);
}

bool SettledShape::follow(const SurfaceShape& told, double now) {
    if (told != told_) {
        told_ = told;
        told_at_ = now;
    }
    if (told_ == taken_ || now - told_at_ < SETTLE_SECONDS) {
        return false;
    }
    taken_ = told_;
    return true;
}

}  // namespace orvalen
