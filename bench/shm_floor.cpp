// The least a fullscreen Wayland client pays to present the saver's frames from shared memory,
// for bench/saver_costs: a fullscreen xdg_toplevel at the output's pixels (buffer scale), 30
// passes a second, each pass presenting only once the compositor has shown the last one (its
// frame callback came); every third pass rewrites the whole buffer and damages it, the others
// rewrite and damage 170 squares of 2x2 pixels, as the twinkling stars do. What the pixels show
// does not matter here, only what presenting them costs. Runs until SIGTERM or SIGINT.
//   shm_floor
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "wayland/xdg-shell.h"

namespace {

constexpr int PASSES_A_SECOND = 30;
constexpr int WHOLE_EVERY = 3;
constexpr int SQUARES = 170;
constexpr int SQUARE_SIDE = 2;
constexpr int BUFFERS = 3;

// One wl_shm buffer of the window's pixels, in a memory file of its own.
struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    bool held = false;  // by the compositor, between attach and release
    // Also runs on a half-made buffer: pixels is set only after mmap has succeeded, so a failure
    // in make_buffer leaves nothing to unmap here.
    ~Buffer() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels)
            munmap(pixels, bytes);
    }
};

// The state shared by main and the listeners, most of which get its address as their data pointer;
// it has to stay in place while the connection is open.
struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shell_surface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    // Set from a commit until its callback comes; while it is set, present does nothing.
    wl_callback* frame = nullptr;
    int scale = 1;
    int mode_width = 0;  // the output's pixels, for a first configure that leaves the size to us
    int mode_height = 0;
    int width = 0;  // in points, as configured
    int height = 0;
    int buffer_width = 0;
    int buffer_height = 0;
    bool configured = false;
    bool closed = false;
    // Empty until present first needs them, and emptied again by a change of size.
    std::array<std::unique_ptr<Buffer>, BUFFERS> buffers;
    std::uint64_t pass = 0;
    std::uint32_t noise = 12345;
};

void buffer_released(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->held = false;
}
const wl_buffer_listener buffer_listener = {buffer_released};

// Returns null when the memory file cannot be made, sized or mapped; present then tries again on a
// later pass.
std::unique_ptr<Buffer> make_buffer(Client& client) {
    auto made = std::make_unique<Buffer>();
    const int stride = client.buffer_width * 4;
    made->bytes = static_cast<std::size_t>(stride) * client.buffer_height;
    const int file = memfd_create("shm_floor", MFD_CLOEXEC);
    if (file < 0 || ftruncate(file, static_cast<off_t>(made->bytes)) != 0) {
        if (file >= 0)
            close(file);
        return nullptr;
    }
    void* memory = mmap(nullptr, made->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (memory == MAP_FAILED) {
        close(file);
        return nullptr;
    }
    made->pixels = static_cast<std::uint32_t*>(memory);
    wl_shm_pool* pool =
        wl_shm_create_pool(client.shm, file, static_cast<std::int32_t>(made->bytes));
    made->buffer = wl_shm_pool_create_buffer(pool, 0, client.buffer_width, client.buffer_height,
                                             stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive and the mapping keeps the file's, so neither the
    // pool nor the descriptor is needed any longer.
    wl_shm_pool_destroy(pool);
    close(file);
    // The listener holds the Buffer's bare address, which stays valid when the unique_ptr is moved
    // into the client's array.
    wl_buffer_add_listener(made->buffer, &buffer_listener, made.get());
    return made;
}

// A new size or scale: buffers the compositor no longer holds go, the rest when released.
void size_buffers(Client& client) {
    const int width = client.width * client.scale;
    const int height = client.height * client.scale;
    // Before the first configure the width and height are 0 and match the empty buffer size, so an
    // early output event changes nothing.
    if (width == client.buffer_width && height == client.buffer_height)
        return;
    client.buffer_width = width;
    client.buffer_height = height;
    for (auto& buffer : client.buffers)
        buffer.reset();
}

void frame_done(void* data, wl_callback* callback, std::uint32_t);
const wl_callback_listener frame_listener = {frame_done};
void frame_done(void* data, wl_callback* callback, std::uint32_t) {
    auto& client = *static_cast<Client*>(data);
    wl_callback_destroy(callback);
    // Clearing this is what lets the next timer tick present again.
    client.frame = nullptr;
}

std::uint32_t next_noise(Client& client) {
    client.noise = client.noise * 1664525u + 1013904223u;
    // The low bits of such a generator modulo 2^32 repeat after short cycles, so the lowest eight
    // are dropped and 24 bits remain.
    return client.noise >> 8;
}

// One pass: nothing while the last frame is not yet shown or no buffer is free.
void present(Client& client) {
    if (!client.configured || client.frame || client.buffer_width == 0)
        return;
    Buffer* free_buffer = nullptr;
    for (auto& buffer : client.buffers) {
        // Buffers are made one at a time: a later slot is filled only when all those before it are
        // held or could not be made.
        if (!buffer)
            buffer = make_buffer(client);
        if (buffer && !buffer->held) {
            free_buffer = buffer.get();
            break;
        }
    }
    if (!free_buffer)
        return;
    // The unused byte of XRGB8888 is set, as an ARGB reader of the buffer (a screenshot tool)
    // wants.
    constexpr std::uint32_t OPAQUE = 0xff000000u;
    // The pass number becomes a grey that changes with each presented pass: pass 5 gives
    // 0xff050505. The mask keeps the product out of the top byte.
    const std::uint32_t shade =
        OPAQUE | ((static_cast<std::uint32_t>(client.pass) * 0x010101u) & 0xffffffu);
    // Pass 0 is a whole one, so the first frame shown has every pixel written.
    if (client.pass % WHOLE_EVERY == 0) {
        const std::size_t count = free_buffer->bytes / 4;
        for (std::size_t index = 0; index < count; ++index)
            free_buffer->pixels[index] =
                OPAQUE | ((shade + static_cast<std::uint32_t>(index)) & 0xffffffu);
        wl_surface_damage_buffer(client.surface, 0, 0, client.buffer_width, client.buffer_height);
    } else {
        for (int square = 0; square < SQUARES; ++square) {
            const int x =
                static_cast<int>(next_noise(client) % (client.buffer_width - SQUARE_SIDE));
            const int y =
                static_cast<int>(next_noise(client) % (client.buffer_height - SQUARE_SIDE));
            for (int row = 0; row < SQUARE_SIDE; ++row)
                for (int column = 0; column < SQUARE_SIDE; ++column)
                    free_buffer->pixels[static_cast<std::size_t>(y + row) * client.buffer_width +
                                        x + column] = shade;
            wl_surface_damage_buffer(client.surface, x, y, SQUARE_SIDE, SQUARE_SIDE);
        }
    }
    // Counted only here, after the early returns, so a skipped tick does not shift which passes
    // are whole.
    ++client.pass;
    // The frame request, scale, attachment and damage are all pending state that the commit below
    // applies together; a request made after it would wait for the next commit.
    client.frame = wl_surface_frame(client.surface);
    wl_callback_add_listener(client.frame, &frame_listener, &client);
    wl_surface_set_buffer_scale(client.surface, client.scale);
    wl_surface_attach(client.surface, free_buffer->buffer, 0, 0);
    // Marked before any further event is dispatched, so the buffer is not written again until
    // buffer_released has run for it.
    free_buffer->held = true;
    wl_surface_commit(client.surface);
}

void wm_ping(void*, xdg_wm_base* wm_base, std::uint32_t serial) {
    // The compositor may treat a client that leaves its pings unanswered as hung.
    xdg_wm_base_pong(wm_base, serial);
}
const xdg_wm_base_listener wm_base_listener = {wm_ping};

void surface_configure(void* data, xdg_surface* shell_surface, std::uint32_t serial) {
    auto& client = *static_cast<Client*>(data);
    // This event closes a configure sequence: toplevel_configure has already stored any size, and
    // the acknowledgement must go out before the commit that answers it.
    xdg_surface_ack_configure(shell_surface, serial);
    client.configured = true;
    // The mode is in pixels and the width in points: a mode 3840 wide at scale 2 gives 1920
    // points, which size_buffers turns back into 3840 pixels.
    if (client.width == 0 && client.mode_width > 0) {
        client.width = client.mode_width / client.scale;
        client.height = client.mode_height / client.scale;
    }
    size_buffers(client);
}
const xdg_surface_listener surface_listener = {surface_configure};

void toplevel_configure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                        wl_array*) {
    auto& client = *static_cast<Client*>(data);
    // Zero means the compositor leaves the size to the client; the size held so far then stays, or
    // surface_configure takes the output's mode.
    if (width > 0 && height > 0) {
        client.width = width;
        client.height = height;
    }
}
void toplevel_close(void* data, xdg_toplevel*) {
    static_cast<Client*>(data)->closed = true;
}
// Events of later protocol versions than the one bound; the handlers are there so that the
// listener has no null entries.
void toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close,
                                                 toplevel_bounds, toplevel_capabilities};

void output_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, const char*, const char*, std::int32_t) {}
void output_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                 std::int32_t height, std::int32_t) {
    auto& client = *static_cast<Client*>(data);
    // An output may announce several modes; only the one in use counts.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        client.mode_width = width;
        client.mode_height = height;
    }
}
void output_done(void* data, wl_output*) {
    // Sent once the output's changes are complete, so a new scale resizes the buffers here and not
    // halfway through the batch.
    size_buffers(*static_cast<Client*>(data));
}
void output_scale(void* data, wl_output*, std::int32_t factor) {
    // Kept at 1 or more because surface_configure divides by it.
    static_cast<Client*>(data)->scale = factor > 0 ? factor : 1;
}
void output_text(void*, wl_output*, const char*) {}
const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    output_text, output_text};

void global_added(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t version) {
    auto& client = *static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        client.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        client.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        client.wm_base =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(client.wm_base, &wm_base_listener, nullptr);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !client.output &&
               version >= 2) {
        client.output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(client.output, &output_listener, &client);
    }
}
void global_removed(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {global_added, global_removed};

}  // namespace

int main() {
    Client client;
    client.display = wl_display_connect(nullptr);
    if (!client.display) {
        std::fprintf(stderr, "shm_floor: no Wayland display\n");
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(client.display);
    wl_registry_add_listener(registry, &registry_listener, &client);
    // The first round trip brings the globals, which global_added binds; the second brings the
    // events of the objects just bound, among them the output's mode and scale.
    wl_display_roundtrip(client.display);
    wl_display_roundtrip(client.display);
    if (!client.compositor || !client.shm || !client.wm_base) {
        std::fprintf(stderr,
                     "shm_floor: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 2;
    }
    client.surface = wl_compositor_create_surface(client.compositor);
    client.shell_surface = xdg_wm_base_get_xdg_surface(client.wm_base, client.surface);
    xdg_surface_add_listener(client.shell_surface, &surface_listener, &client);
    client.toplevel = xdg_surface_get_toplevel(client.shell_surface);
    xdg_toplevel_add_listener(client.toplevel, &toplevel_listener, &client);
    xdg_toplevel_set_title(client.toplevel, "shm_floor");
    xdg_toplevel_set_fullscreen(client.toplevel, nullptr);
    // A commit without a buffer asks for the first configure; a buffer may be attached only after
    // that has been acknowledged, which present checks through configured.
    wl_surface_commit(client.surface);

    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGINT);
    // Blocked, the two signals no longer end the process by themselves but wait to be read from
    // the signalfd, so the loop can leave in order.
    sigprocmask(SIG_BLOCK, &endings, nullptr);
    const int signals = signalfd(-1, &endings, SFD_CLOEXEC);
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long period = 1000000000L / PASSES_A_SECOND;
    // The first value is the interval, the second the delay to the first tick; a zero delay would
    // leave the timer unarmed. The period comes to 33333333 ns.
    const itimerspec every = {{0, period}, {0, period}};
    timerfd_settime(timer, 0, &every, nullptr);

    // The loop uses these by position: 0 is the display, 1 the timer, 2 the signals.
    std::array<pollfd, 3> waits = {
        {{wl_display_get_fd(client.display), POLLIN, 0}, {timer, POLLIN, 0}, {signals, POLLIN, 0}}};
    int status = 0;
    while (!client.closed) {
        // Preparing to read fails while events are still queued, so they are dispatched first.
        // Once it succeeds, each path below must either read or cancel.
        while (wl_display_prepare_read(client.display) != 0)
            wl_display_dispatch_pending(client.display);
        // Requests are only buffered until now; without the flush the loop could sleep waiting for
        // answers to requests never sent.
        wl_display_flush(client.display);
        // An interrupted poll lands here too: the prepared read is given up and the turn starts
        // again.
        if (poll(waits.data(), waits.size(), -1) < 0) {
            wl_display_cancel_read(client.display);
            continue;
        }
        if (waits[0].revents & POLLIN) {
            wl_display_read_events(client.display);
        } else {
            wl_display_cancel_read(client.display);
        }
        // Runs the listeners before the timer is looked at, so a frame callback or a release that
        // came in this turn already counts for present.
        if (wl_display_dispatch_pending(client.display) < 0) {
            status = 2;
            break;
        }
        if (waits[0].revents & (POLLERR | POLLHUP)) {
            status = 2;
            break;
        }
        if (waits[2].revents & POLLIN)
            break;
        if (waits[1].revents & POLLIN) {
            std::uint64_t ticks = 0;
            // The read clears the timer and returns how many periods went by; several missed ones
            // still make a single pass, so there is no burst to catch up.
            if (read(timer, &ticks, sizeof ticks) == sizeof ticks)
                present(client);
        }
    }
    // Released by hand because Client outlives the disconnect below, and its buffers' destructors
    // still need the connection.
    for (auto& buffer : client.buffers)
        buffer.reset();
    close(timer);
    close(signals);
    wl_display_disconnect(client.display);
    return status;
}
