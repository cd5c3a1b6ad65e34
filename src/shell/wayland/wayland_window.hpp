#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layers/levels.hpp"
#include "shell/wayland/surface_shape.hpp"

struct wl_array;
struct wl_callback;
struct wl_output;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace orvalen {

class ShmBuffer;
class WaylandConnection;
struct WaylandOutput;

// One of the saver's windows on Wayland: an xdg_toplevel, fullscreen on one output or the
// 1100 x 640 window, showing the frames of the view of its size (SharedView) at the surface's own
// pixels (the output's integer scale, or its fractional one where the compositor offers
// wp_fractional_scale_v1 and wp_viewporter).
//
// A frame is shown only once the compositor has shown the one before (its frame callback came):
// a surface it does not show (its output powered off) gets no callbacks, and nothing is shown.
class WaylandWindow {
  public:
    // Fullscreen on `output`, or the window of `asked` points when `output` is null.
    WaylandWindow(WaylandConnection& connection, const WaylandOutput* output, ScreenSize asked);
    ~WaylandWindow();
    WaylandWindow(const WaylandWindow&) = delete;
    WaylandWindow& operator=(const WaylandWindow&) = delete;

    // The output it was made fullscreen on (null for the window).
    const WaylandOutput* output() const { return output_; }
    // Whether the compositor has told its size (the first configure came).
    bool configured() const { return configured_; }
    // Whether it asked to be closed (the compositor's close button).
    bool close_asked() const { return close_asked_; }
    // The size of its view in pixels, as the next draw makes it: that of the shape taken.
    ScreenSize pixels() const;
    // Whether a frame drawn now would be shown: configured, and the last frame shown.
    bool ready() const { return configured_ && frame_callback_ == nullptr; }
    // Where its corner lies on the desktop, in points.
    PixelRect desktop() const;

    // Looks at the shape the compositor tells (a new size, a new scale) at `now`, in seconds of a
    // steady clock, and takes it once it has stood for a moment (SettledShape); a configure is
    // answered once its size is the one taken.
    void follow(double now);
    // Shows a frame of its view: attaches the buffer, damaged whole or in these rectangles, and
    // commits it, asking to hear when it is shown when `callback`. `frame` is its number.
    void present(ShmBuffer& buffer, const std::vector<PixelRect>* damage, std::uint64_t frame,
                 bool callback);
    // The number of the frame it showed last; 0 before any.
    std::uint64_t shown_frame() const { return shown_frame_; }

  private:
    static void on_configure(void* data, xdg_surface* surface, std::uint32_t serial);
    static void on_toplevel_configure(void* data, xdg_toplevel* toplevel, std::int32_t w,
                                      std::int32_t h, wl_array* states);
    static void on_close(void* data, xdg_toplevel* toplevel);
    static void on_enter(void* data, wl_surface* surface, wl_output* output);
    static void on_leave(void* data, wl_surface* surface, wl_output* output);
    static void on_frame_done(void* data, wl_callback* callback, std::uint32_t time);
    static void on_preferred_scale(void* data, wp_fractional_scale_v1* scale,
                                   std::uint32_t scale120);

    int integer_scale() const;
    bool fractional() const { return viewport_ != nullptr && fraction_ > 0; }
    // The shape the compositor tells now: the last configure's size at the scale it asks for.
    SurfaceShape told_shape() const;
    // The shape the view is drawn at: the one taken, or before any configure the one asked for.
    SurfaceShape shape() const;
    void answer(std::uint32_t serial);

    WaylandConnection& connection_;
    const WaylandOutput* output_;
    ScreenSize asked_;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdg_surface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_scale_ = nullptr;
    wl_callback* frame_callback_ = nullptr;

    ScreenSize pending_points_;
    ScreenSize told_points_;                   // the size of the last configure
    std::optional<std::uint32_t> unanswered_;  // the serial of a configure not yet acknowledged
    std::optional<SettledShape> shape_;        // from the first configure on
    bool configured_ = false;
    bool close_asked_ = false;
    int fraction_ = 0;  // the compositor's preferred scale in 120ths, once told
    std::vector<wl_output*> entered_;

    ScreenSize shown_points_;  // the points the buffers were shown at
    int shown_scale_ = 0;
    std::uint64_t shown_frame_ = 0;
};

}  // namespace orvalen
