/*
 * Connects the saver to a Wayland compositor, binds the globals it draws with, and keeps a record
 * of the outputs. The registry announces the globals during connect(); the outputs' listeners then
 * write what each output says straight into its WaylandOutput and raise one shared flag, which
 * take_outputs_changed() reads and clears. Handlers run only while events are dispatched, that is
 * inside roundtrip() and exchange(), while send() just writes. A broken connection ends in fail(),
 * which turns libwayland's error into a Failure.
 */
#include "shell/wayland/wayland_connection.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.hpp"
#include "shell/wayland/wayland_seat.hpp"
#include "shell/window_system.hpp"
#include "wayland/fractional-scale-v1.h"
#include "wayland/viewporter.h"
#include "wayland/xdg-decoration-unstable-v1.h"
#include "wayland/xdg-output-unstable-v1.h"
#include "wayland/xdg-shell.h"

namespace orvalen {
namespace {

// The versions the saver speaks (it binds the lower of these and the compositor's): damaging
// the buffer came with wl_compositor 4, the output's scale and done with 2, release with 3.
constexpr std::uint32_t COMPOSITOR_VERSION = 4;
constexpr std::uint32_t OUTPUT_VERSION = 3;
// Compared with the version actually bound, which is lower than OUTPUT_VERSION when the compositor
// offers less.
constexpr std::uint32_t OUTPUT_RELEASE_VERSION = 3;
constexpr std::uint32_t SEAT_VERSION = 5;
constexpr std::uint32_t SHELL_VERSION = 2;
constexpr std::uint32_t XDG_OUTPUT_VERSION = 3;

// How long the saver waits for a compositor to read from a full socket before it takes the
// compositor as lost: one busy with many outputs reads within a frame or two.
constexpr auto SEND_WAIT = std::chrono::seconds(10);

// The serial must go back unchanged, or the compositor may take the saver for hung. The pong is
// only queued here and leaves with the next flush.
void on_ping(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shell_listener = {.ping = on_ping};

// libwayland writes its own words on a broken connection ("Error sending request: Broken
// pipe") to standard error, some releases more than others; the saver's one line of failure
// says what they mean, so they stay out of it.
void drop_log(const char*, std::va_list) {}

// Used for the words of a failure only: the connection itself is made by
// wl_display_connect(nullptr), which finds the compositor on its own.
std::string display_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

}  // namespace

ScreenSize WaylandOutput::points() const {
    // A position alone also sets logical_told, so the size is checked too before it is believed.
    if (logical_told && logical.w > 0 && logical.h > 0) {
        return {logical.w, logical.h};
    }
    // The fallback divides the mode by the integer scale: 3840 x 2160 at scale 2 gives 1920 x 1080
    // points. The floor of 1 keeps a scale of zero from dividing by zero.
    const int by = std::max(scale, 1);
    return {mode.w / by, mode.h / by};
}

// The listeners of an output and of its xdg-output: each event kept in its WaylandOutput.
struct OutputEvents {
    // `data` is the WaylandOutput given when the listener was added; the wl_output and its
    // xdg-output both pass the same one, so their events meet in one record.
    static WaylandOutput& output(void* data) { return *static_cast<WaylandOutput*>(data); }

    static void geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {
        // The position, when xdg-output does not tell a better one.
        if (!output(data).logical_told) {
            output(data).logical.x = x;
            output(data).logical.y = y;
        }
    }
    static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                     std::int32_t) {
        // A compositor may list modes the output is not using; only the current one says how many
        // pixels it shows.
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
            output(data).mode = {w, h};
        }
    }
    // Ends a batch of events. Until the first one, outputs() leaves the output out, so nobody sees
    // a mode without its scale or a size half told.
    static void done(void* data, wl_output*) {
        WaylandOutput& told = output(data);
        told.done = true;
        *told.changed = true;
    }
    static void scale(void* data, wl_output*, std::int32_t factor) { output(data).scale = factor; }
    // Ignored, but still filled in: libwayland aborts when an event arrives whose listener entry
    // is null.
    static void name(void*, wl_output*, const char*) {}
    static void description(void*, wl_output*, const char*) {}

    static void logical_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        WaylandOutput& told = output(data);
        told.logical.x = x;
        told.logical.y = y;
        told.logical_told = true;
    }
    static void logical_size(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
        WaylandOutput& told = output(data);
        told.logical.w = w;
        told.logical.h = h;
        told.logical_told = true;
    }
    // Raises the flag without setting `done`: an output counts as told only once wl_output itself
    // has said so.
    static void xdg_done(void* data, zxdg_output_v1*) { *output(data).changed = true; }
    static void xdg_name(void*, zxdg_output_v1*, const char*) {}
    static void xdg_description(void*, zxdg_output_v1*, const char*) {}

    // libwayland keeps the pointer to a listener, not a copy, so both tables must live as long as
    // the objects they serve; static storage gives them that.
    static constexpr wl_output_listener wl = {
        .geometry = geometry,
        .mode = mode,
        .done = done,
        .scale = scale,
        .name = name,
        .description = description,
    };
    static constexpr zxdg_output_v1_listener xdg = {
        .logical_position = logical_position,
        .logical_size = logical_size,
        .done = xdg_done,
        .name = xdg_name,
        .description = xdg_description,
    };
};

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
    // Set before connecting, so that a failed connection attempt is quiet as well. The handler
    // holds for the whole process.
    wl_log_set_handler_client(drop_log);
    wl_display* display = wl_display_connect(nullptr);
    // Null means that no compositor could be reached, which the caller can tell from one that
    // lacks something the saver needs: that throws.
    if (display == nullptr) {
        return nullptr;
    }
    // Owned from here on, so a throw below runs the destructor and closes the display.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The globals, then what the outputs and seats bound among them say of themselves.
    connection->roundtrip();
    // compositor_version_ is already the lower of the two versions: an offer of 6 is kept as 4 and
    // passes, an offer of 3 stays 3 and is refused.
    if (connection->compositor_ == nullptr ||
        connection->compositor_version_ < COMPOSITOR_VERSION) {
        throw Failure(
            "the Wayland compositor offers no wl_compositor of version 4 to show the "
            "saver in");
    }
    if (connection->shm_ == nullptr) {
        throw Failure("the Wayland compositor offers no shared memory (wl_shm) for the frames");
    }
    if (connection->shell_ == nullptr) {
        throw Failure(
            "the Wayland compositor offers no windows (xdg_wm_base) to show the saver "
            "in");
    }
    // The first roundtrip bound the outputs and seats while its events were dispatched, so their
    // answers could come only after it. This second one waits for them, and outputs() has
    // something to list when connect() returns.
    connection->roundtrip();
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : display_(display), seats_(std::make_unique<WaylandSeats>()) {
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {
        .global = on_global,
        .global_remove = on_global_remove,
    };
    // The listener gets `this`, and each output later gets the address of outputs_changed_, so the
    // connection must stay at one address for its whole life.
    wl_registry_add_listener(registry_, &listener, this);
}

// Whatever was made over this connection must be gone by now, since disconnecting frees the
// display its objects refer to. The null checks matter when connect() throws early, with some
// globals never bound.
WaylandConnection::~WaylandConnection() {
    seats_.reset();
    for (const std::unique_ptr<WaylandOutput>& output : outputs_) {
        if (output->xdg_output != nullptr) {
            zxdg_output_v1_destroy(output->xdg_output);
        }
        // The release request exists only from version 3 on and tells the compositor that the
        // output is no longer used; for an older one, only the client's side can be freed.
        output->version >= OUTPUT_RELEASE_VERSION ? wl_output_release(output->output)
                                                  : wl_output_destroy(output->output);
    }
    outputs_.clear();
    if (fractional_scales_ != nullptr) {
        wp_fractional_scale_manager_v1_destroy(fractional_scales_);
    }
    if (viewporter_ != nullptr) {
        wp_viewporter_destroy(viewporter_);
    }
    if (xdg_outputs_ != nullptr) {
        zxdg_output_manager_v1_destroy(xdg_outputs_);
    }
    if (decorations_ != nullptr) {
        zxdg_decoration_manager_v1_destroy(decorations_);
    }
    if (shell_ != nullptr) {
        xdg_wm_base_destroy(shell_);
    }
    if (shm_ != nullptr) {
        wl_shm_destroy(shm_);
    }
    if (compositor_ != nullptr) {
        wl_compositor_destroy(compositor_);
    }
    wl_registry_destroy(registry_);
    // The requests above are only queued; without this flush they would be dropped by the
    // disconnect.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandConnection::on_global(void* data, wl_registry* registry, std::uint32_t name,
                                  const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string kind = interface;
    const auto bind = [&](const wl_interface* of, std::uint32_t most) {
        // Asking for a version above the offered one is a protocol error, and one above `most`
        // could bring events the listeners here have no entry for.
        return wl_registry_bind(registry, name, of, std::min(version, most));
    };
    if (kind == wl_compositor_interface.name) {
        self->compositor_version_ = std::min(version, COMPOSITOR_VERSION);
        self->compositor_ =
            static_cast<wl_compositor*>(bind(&wl_compositor_interface, COMPOSITOR_VERSION));
    } else if (kind == wl_shm_interface.name) {
        self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (kind == xdg_wm_base_interface.name) {
        self->shell_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, SHELL_VERSION));
        xdg_wm_base_add_listener(self->shell_, &shell_listener, nullptr);
    } else if (kind == zxdg_decoration_manager_v1_interface.name) {
        self->decorations_ = static_cast<zxdg_decoration_manager_v1*>(
            bind(&zxdg_decoration_manager_v1_interface, 1));
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        self->xdg_outputs_ = static_cast<zxdg_output_manager_v1*>(
            bind(&zxdg_output_manager_v1_interface, XDG_OUTPUT_VERSION));
        // Globals come in any order. Outputs announced before this manager get their xdg-output
        // here; later ones get theirs in add_output().
        for (const std::unique_ptr<WaylandOutput>& output : self->outputs_) {
            self->describe(*output);
        }
    } else if (kind == wp_viewporter_interface.name) {
        self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
        self->fractional_scales_ = static_cast<wp_fractional_scale_manager_v1*>(
            bind(&wp_fractional_scale_manager_v1_interface, 1));
    } else if (kind == wl_output_interface.name) {
        self->add_output(name, version);
    } else if (kind == wl_seat_interface.name) {
        const std::uint32_t bound = std::min(version, SEAT_VERSION);
        self->seats_->add(name, static_cast<wl_seat*>(bind(&wl_seat_interface, SEAT_VERSION)),
                          bound);
    }
}

void WaylandConnection::on_global_remove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    // A removal carries only the global's number, not its kind, so both the seats and the outputs
    // are asked about it.
    self->seats_->remove(name);
    const auto gone = std::find_if(
        self->outputs_.begin(), self->outputs_.end(),
        [&](const std::unique_ptr<WaylandOutput>& output) { return output->name == name; });
    if (gone == self->outputs_.end()) {
        return;
    }
    // Its windows go on the next pass; the output's objects stay until then (a request about
    // them is harmless, and no window is left naming a freed one), marked as no longer offered.
    (*gone)->done = false;
    (*gone)->name = 0;
    // Raised by hand, since a removed output sends no `done` to do it. Should a late `done` still
    // arrive, the name of 0 keeps the output out of outputs().
    self->outputs_changed_ = true;
}

void WaylandConnection::add_output(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<WaylandOutput>();
    output->name = name;
    output->version = std::min(version, OUTPUT_VERSION);
    output->changed = &outputs_changed_;
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry_, name, &wl_output_interface, output->version));
    // The listener holds the raw address of the WaylandOutput. It stays right after the move into
    // outputs_ and when that vector grows, because only the unique_ptr moves, not the object.
    wl_output_add_listener(output->output, &OutputEvents::wl, output.get());
    describe(*output);
    outputs_.push_back(std::move(output));
}

void WaylandConnection::describe(WaylandOutput& output) {
    // Called both when an output appears and when the manager does: whichever comes first finds
    // the other missing and returns, and an output already described is not given a second
    // xdg-output.
    if (xdg_outputs_ == nullptr || output.xdg_output != nullptr) {
        return;
    }
    output.xdg_output = zxdg_output_manager_v1_get_xdg_output(xdg_outputs_, output.output);
    zxdg_output_v1_add_listener(output.xdg_output, &OutputEvents::xdg, &output);
}

std::vector<const WaylandOutput*> WaylandConnection::outputs() const {
    std::vector<const WaylandOutput*> told;
    for (const std::unique_ptr<WaylandOutput>& output : outputs_) {
        // Leaves out outputs still describing themselves and those removed. The pointers returned
        // remain owned by the connection.
        if (output->done && output->name != 0) {
            told.push_back(output.get());
        }
    }
    return told;
}

const WaylandOutput* WaylandConnection::output_of(const wl_output* output) const {
    // Removed outputs are searched as well, so a surface still on one finds its record; null for
    // an output not known here.
    for (const std::unique_ptr<WaylandOutput>& known : outputs_) {
        if (known->output == output) {
            return known.get();
        }
    }
    return nullptr;
}

bool WaylandConnection::take_outputs_changed() {
    // Reading clears the flag, so several changes between two calls are reported once.
    const bool changed = outputs_changed_;
    outputs_changed_ = false;
    return changed;
}

// Never returns. EPROTO means the compositor rejected a request, and its code and interface are
// named; any other state, including the timeout in send() where libwayland has no error set, is
// reported as a lost display.
void WaylandConnection::fail() const {
    const int error = wl_display_get_error(display_);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        throw Failure("the Wayland compositor refused a request: error " + std::to_string(code) +
                      " of " + (interface != nullptr ? interface->name : "the display"));
    }
    throw Failure(std::string(LOST_DISPLAY) + " " + display_name());
}

void WaylandConnection::exchange(int milliseconds) {
    // Reading may be prepared only while the queue is empty, so events already read are dispatched
    // first, until none is left. Once this succeeds, each way out must either read or cancel.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            fail();
        }
    }
    // A full socket (EAGAIN) sends the rest with the next exchange.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        fail();
    }
    pollfd wait{.fd = wl_display_get_fd(display_), .events = POLLIN, .revents = 0};
    // Zero milliseconds only looks, and a negative number waits without limit. A poll cut short by
    // a signal takes the same path as one that timed out: the read is cancelled and the caller's
    // next pass tries again.
    const int ready = ::poll(&wait, 1, milliseconds);
    if (ready > 0) {
        // This ends the prepared read even when it fails, so there is no cancel on this path.
        if (wl_display_read_events(display_) < 0) {
            fail();
        }
    } else {
        wl_display_cancel_read(display_);
    }
    // Reading only queues the events; the handlers run here. Requests they make, such as a pong,
    // come after the flush above and wait for the next one.
    if (wl_display_dispatch_pending(display_) < 0) {
        fail();
    }
}

void WaylandConnection::send() {
    using Clock = std::chrono::steady_clock;
    // Fixed once, before the loop, so that a socket draining a little at a time does not start the
    // wait afresh on each turn.
    const Clock::time_point deadline = Clock::now() + SEND_WAIT;
    while (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) {
            fail();
        }
        // The socket is full: wait until it has room. What the compositor sends meanwhile
        // waits in the socket the other way for the next exchange.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The remainder is rounded up: with 0.4 ms left, poll waits 1 ms, where cutting it to 0
        // would give up before the deadline.
        if (left <= 0) {
            fail();
        }
        pollfd wait{.fd = wl_display_get_fd(display_), .events = POLLOUT, .revents = 0};
        // A signal or a timeout is no failure in itself: the loop flushes once more and then looks
        // at the time left.
        if (::poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            fail();
        }
        // poll reports these two without being asked for them; the other end is gone, so waiting
        // for room is pointless.
        if ((wait.revents & (POLLERR | POLLHUP)) != 0) {
            fail();
        }
    }
}

void WaylandConnection::roundtrip() {
    // Blocks, with no time limit, until the compositor has handled every request sent so far, and
    // runs the handlers of the events that arrive meanwhile.
    if (wl_display_roundtrip(display_) < 0) {
        fail();
    }
}

}  // namespace orvalen
