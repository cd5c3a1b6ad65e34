// A Wayland compositor that offers only wl_compositor (and, with "shm", wl_shm): no xdg_wm_base,
// so no window can be shown on it. For the test that a client finds out and says so. With
// "refusing" it offers wl_shm and an xdg_wm_base too, but answers the binding of that with a
// protocol error, which libwayland reports in words of its own before the client hears of it.
//   bare_compositor SOCKET [shm|refusing]   the socket in $XDG_RUNTIME_DIR; ends on SIGTERM or
//                                           SIGINT
#include <wayland-server.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct DisplayDestroyer {
    void operator()(wl_display* display) const { wl_display_destroy(display); }
};

// Surfaces and regions are made, so a client that goes on regardless is not cut off for a bad
// object; nothing is ever shown of them.
void create_surface(wl_client* client, wl_resource* compositor, std::uint32_t id) {
    wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
}
void create_region(wl_client* client, wl_resource* compositor, std::uint32_t id) {
    wl_resource_create(client, &wl_region_interface, wl_resource_get_version(compositor), id);
}
const struct wl_compositor_interface compositor_requests = {create_surface, create_region};

void bind_compositor(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &compositor_requests, nullptr, nullptr);
}

// Only its name and version: no request of it is ever taken.
const wl_interface refused_shell_interface = {"xdg_wm_base", 2, 0, nullptr, 0, nullptr};

void refuse_shell(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &refused_shell_interface, static_cast<int>(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_post_error(resource, WL_DISPLAY_ERROR_INVALID_METHOD, "refused on purpose");
}

int end_display(int, void* display) {
    wl_display_terminate(static_cast<wl_display*>(display));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool refusing = argc == 3 && std::strcmp(argv[2], "refusing") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "shm") != 0 && !refusing)) {
        std::fprintf(stderr, "usage: bare_compositor SOCKET [shm|refusing]\n");
        return 2;
    }
    std::unique_ptr<wl_display, DisplayDestroyer> display(wl_display_create());
    if (!display || wl_display_add_socket(display.get(), argv[1]) != 0) {
        std::fprintf(stderr, "bare_compositor: no socket %s\n", argv[1]);
        return 1;
    }
    wl_global_create(display.get(), &wl_compositor_interface, 4, nullptr, bind_compositor);
    if (argc == 3 && wl_display_init_shm(display.get()) != 0) {
        std::fprintf(stderr, "bare_compositor: no wl_shm\n");
        return 1;
    }
    if (refusing) {
        wl_global_create(display.get(), &refused_shell_interface, 2, nullptr, refuse_shell);
    }
    wl_event_loop* loop = wl_display_get_event_loop(display.get());
    wl_event_loop_add_signal(loop, SIGTERM, end_display, display.get());
    wl_event_loop_add_signal(loop, SIGINT, end_display, display.get());
    wl_display_run(display.get());
    return 0;
}
