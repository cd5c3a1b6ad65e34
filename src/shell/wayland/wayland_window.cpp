#include "shell/wayland/wayland_window.hpp"

#include <wayland-client.h>

#include <algorithm>

#include "shell/version.hpp"
#include "shell/wayland/shm_buffer.hpp"
#include "shell/wayland/surface_scale.hpp"
#include "shell/wayland/wayland_connection.hpp"
#include "shell/wayland/wayland_seat.hpp"
#include "wayland/fractional-scale-v1.h"
#include "wayland/viewporter.h"
#include "wayland/xdg-decoration-unstable-v1.h"
#include "wayland/xdg-shell.h"

namespace orvalen {
namespace {

// The desktop entry's name, which compositors match a window to.
constexpr const char* APP_ID = "orvalen";

void on_toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void on_capabilities(void*, xdg_toplevel*, wl_array*) {}
void on_decoration_configure(void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {}

}  // namespace

WaylandWindow::WaylandWindow(WaylandConnection& connection, const WaylandOutput* output,
                             ScreenSize asked)
    : connection_(connection), output_(output), asked_(asked), told_points_(asked) {
    surface_ = wl_compositor_create_surface(connection_.compositor());
    // Value-initialised, then the events it handles: libwayland 1.22 gave wl_surface events of
    // version 6, which the version of wl_compositor bound here never sends.
    static const wl_surface_listener surface_listener = [] {
        wl_surface_listener listener{};
        listener.enter = on_enter;
        listener.leave = on_leave;
        return listener;
    }();
    wl_surface_add_listener(surface_, &surface_listener, this);
    xdg_surface_ = xdg_wm_base_get_xdg_surface(connection_.shell(), surface_);
    static const xdg_surface_listener xdg_listener = {.configure = on_configure};
    xdg_surface_add_listener(xdg_surface_, &xdg_listener, this);
    toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
    static const xdg_toplevel_listener toplevel_listener = {
        .configure = on_toplevel_configure,
        .close = on_close,
        .configure_bounds = on_toplevel_bounds,
        .wm_capabilities = on_capabilities,
    };
    xdg_toplevel_add_listener(toplevel_, &toplevel_listener, this);
    xdg_toplevel_set_title(toplevel_, TITLE);
    xdg_toplevel_set_app_id(toplevel_, APP_ID);
    if (output_ != nullptr) {
        xdg_toplevel_set_fullscreen(toplevel_, output_->output);
    } else if (connection_.decorations() != nullptr) {
        // A title bar, where the compositor draws one.
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(connection_.decorations(),
                                                                         toplevel_);
        static const zxdg_toplevel_decoration_v1_listener decoration_listener = {
            .configure = on_decoration_configure,
        };
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &decoration_listener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (connection_.viewporter() != nullptr && connection_.fractional_scales() != nullptr) {
        viewport_ = wp_viewporter_get_viewport(connection_.viewporter(), surface_);
        fractional_scale_ = wp_fractional_scale_manager_v1_get_fractional_scale(
            connection_.fractional_scales(), surface_);
        static const wp_fractional_scale_v1_listener scale_listener = {
            .preferred_scale = on_preferred_scale,
        };
        wp_fractional_scale_v1_add_listener(fractional_scale_, &scale_listener, this);
    }
    // The first commit has no buffer: the compositor answers it with the window's size.
    wl_surface_commit(surface_);
}

WaylandWindow::~WaylandWindow() {
    connection_.seats().forget(surface_);
    if (frame_callback_ != nullptr) {
        wl_callback_destroy(frame_callback_);
    }
    if (fractional_scale_ != nullptr) {
        wp_fractional_scale_v1_destroy(fractional_scale_);
    }
    if (viewport_ != nullptr) {
        wp_viewport_destroy(viewport_);
    }
    if (decoration_ != nullptr) {
        zxdg_toplevel_decoration_v1_destroy(decoration_);
    }
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdg_surface_);
    wl_surface_destroy(surface_);
}

void WaylandWindow::on_toplevel_configure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h,
                                          wl_array*) {
    static_cast<WaylandWindow*>(data)->pending_points_ = {w, h};
}

void WaylandWindow::on_configure(void* data, xdg_surface*, std::uint32_t serial) {
    auto* self = static_cast<WaylandWindow*>(data);
    // No size told: the window picks its own, the one it asked for (the output's, fullscreen).
    const ScreenSize told = self->pending_points_;
    self->told_points_ = told.w > 0 && told.h > 0 ? told : self->asked_;
    if (self->configured_) {
        // A new size waits until it has stood a moment: until the configure is acknowledged,
        // the frames committed answer the one before, whose size they have (a compositor may
        // refuse a fullscreen buffer larger than the size it last acknowledged).
        self->unanswered_ = serial;
        return;
    }
    self->configured_ = true;
    self->shape_.emplace(self->told_shape());
    self->answer(serial);
}

void WaylandWindow::answer(std::uint32_t serial) {
    xdg_surface_ack_configure(xdg_surface_, serial);
    unanswered_.reset();
    const PixelRect corner = desktop();
    connection_.seats().place(surface_, {corner.x, corner.y});
}

void WaylandWindow::follow(double now) {
    if (!shape_) {
        return;
    }
    shape_->follow(told_shape(), now);
    if (unanswered_ && shape_->taken().points == told_points_) {
        answer(*unanswered_);
    }
}

void WaylandWindow::on_close(void* data, xdg_toplevel*) {
    static_cast<WaylandWindow*>(data)->close_asked_ = true;
}

void WaylandWindow::on_enter(void* data, wl_surface*, wl_output* output) {
    auto* self = static_cast<WaylandWindow*>(data);
    if (std::find(self->entered_.begin(), self->entered_.end(), output) == self->entered_.end()) {
        self->entered_.push_back(output);
    }
}

void WaylandWindow::on_leave(void* data, wl_surface*, wl_output* output) {
    std::erase(static_cast<WaylandWindow*>(data)->entered_, output);
}

void WaylandWindow::on_frame_done(void* data, wl_callback* callback, std::uint32_t) {
    auto* self = static_cast<WaylandWindow*>(data);
    wl_callback_destroy(callback);
    self->frame_callback_ = nullptr;
}

void WaylandWindow::on_preferred_scale(void* data, wp_fractional_scale_v1*,
                                       std::uint32_t scale120) {
    static_cast<WaylandWindow*>(data)->fraction_ = static_cast<int>(scale120);
}

int WaylandWindow::integer_scale() const {
    std::vector<int> scales;
    for (wl_output* output : entered_) {
        if (const WaylandOutput* known = connection_.output_of(output)) {
            scales.push_back(known->scale);
        }
    }
    // Before it is on an output: fullscreen, its own; the window, the finest there is, so that
    // the plate is loaded for the most it may need.
    int otherwise = 1;
    if (output_ != nullptr) {
        otherwise = output_->scale;
    } else {
        for (const WaylandOutput* output : connection_.outputs()) {
            otherwise = std::max(otherwise, output->scale);
        }
    }
    return surface_scale(scales, otherwise);
}

SurfaceShape WaylandWindow::told_shape() const {
    if (fractional()) {
        return {told_points_, 1, fraction_};
    }
    return {told_points_, integer_scale(), 0};
}

SurfaceShape WaylandWindow::shape() const {
    return shape_ ? shape_->taken() : told_shape();
}

ScreenSize WaylandWindow::pixels() const {
    return shape().pixels();
}

PixelRect WaylandWindow::desktop() const {
    const ScreenSize points = shape().points;
    if (output_ != nullptr) {
        return {output_->logical.x, output_->logical.y, points.w, points.h};
    }
    return {0, 0, points.w, points.h};
}

void WaylandWindow::present(ShmBuffer& buffer, const std::vector<PixelRect>* damage,
                            std::uint64_t frame, bool callback) {
    wl_surface_attach(surface_, buffer.buffer(), 0, 0);
    // The shape the buffer was made for, which a new one the compositor tells replaces only
    // once taken.
    const SurfaceShape drawn = shape();
    const int scale = drawn.fraction > 0 ? 0 : drawn.scale;
    if (shown_points_ != drawn.points || shown_scale_ != scale) {
        if (drawn.fraction > 0) {
            wl_surface_set_buffer_scale(surface_, 1);
            wp_viewport_set_destination(viewport_, drawn.points.w, drawn.points.h);
        } else {
            wl_surface_set_buffer_scale(surface_, scale);
        }
        shown_points_ = drawn.points;
        shown_scale_ = scale;
    }
    if (damage == nullptr) {
        // The buffer's own size: Weston turns a larger rectangle into no damage at all.
        const ScreenSize size = buffer.size();
        wl_surface_damage_buffer(surface_, 0, 0, size.w, size.h);
    } else {
        for (const PixelRect& rect : *damage) {
            wl_surface_damage_buffer(surface_, rect.x, rect.y, rect.w, rect.h);
        }
    }
    if (callback) {
        frame_callback_ = wl_surface_frame(surface_);
        static const wl_callback_listener frame_listener = {.done = on_frame_done};
        wl_callback_add_listener(frame_callback_, &frame_listener, this);
    }
    wl_surface_commit(surface_);
    shown_frame_ = frame;
}

}  // namespace orvalen
