#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/pixels.hpp"
#include "layers/levels.hpp"

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;

namespace orvalen {

class WaylandSeats;

// One output the compositor offers, as its events have told it so far.
struct WaylandOutput {
    std::uint32_t name = 0;  // the registry's name of its global; 0 once it is gone
    std::uint32_t version = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg_output = nullptr;
    int scale = 1;
    ScreenSize mode;            // the current mode, in pixels
    PixelRect logical;          // where it lies on the desktop and its size, in points
    bool logical_told = false;  // xdg-output gave the logical position and size
    bool done = false;          // the first burst of its properties has ended (wl_output.done)
    bool* changed = nullptr;    // the connection's mark, set when its properties change

    // Its size in points: xdg-output's, else the mode at the output's scale.
    ScreenSize points() const;
};

// The connection to the compositor, with the globals the saver uses bound as they come and go.
class WaylandConnection {
  public:
    // Connects to the compositor WAYLAND_DISPLAY (or WAYLAND_SOCKET) names and learns what it
    // offers; null when none answers. A compositor without what the saver needs is a Failure.
    static std::unique_ptr<WaylandConnection> connect();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    xdg_wm_base* shell() const { return shell_; }
    zxdg_decoration_manager_v1* decorations() const { return decorations_; }
    wp_viewporter* viewporter() const { return viewporter_; }
    wp_fractional_scale_manager_v1* fractional_scales() const { return fractional_scales_; }
    WaylandSeats& seats() { return *seats_; }

    // The outputs whose properties have been told (done), in the order they came.
    std::vector<const WaylandOutput*> outputs() const;
    const WaylandOutput* output_of(const wl_output* output) const;
    // True once since outputs came, went, or changed their properties.
    bool take_outputs_changed();

    // Sends what is queued, reads what the compositor sent, waiting at most `milliseconds` for
    // it (0: not at all; a signal ends the wait early), and handles it. Losing the compositor,
    // or its refusal of a request, is a Failure.
    void exchange(int milliseconds);
    // Sends everything queued, waiting while the socket is full until the compositor has read
    // enough of it; a compositor that reads none of it for seconds is taken as lost.
    void send();
    // Sends what is queued and handles everything the compositor sent in answer.
    void roundtrip();

  private:
    explicit WaylandConnection(wl_display* display);
    [[noreturn]] void fail() const;

    static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t version);
    static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);
    void add_output(std::uint32_t name, std::uint32_t version);
    void describe(WaylandOutput& output);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    std::uint32_t compositor_version_ = 0;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* shell_ = nullptr;
    zxdg_decoration_manager_v1* decorations_ = nullptr;
    zxdg_output_manager_v1* xdg_outputs_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractional_scales_ = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::unique_ptr<WaylandSeats> seats_;
    bool outputs_changed_ = false;
};

}  // namespace orvalen
