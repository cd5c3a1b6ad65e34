// Races a screensaver daemon may run against the saver, made certain. Preloaded into the saver
// (LD_PRELOAD), with ORVALEN_RACE set to
//   resize:WxH   the window is resized to WxH just before the saver selects its events on it;
//   destroy      the window is destroyed just before SDL adopts it;
//   x-error      the saver's connection makes a request X refuses, about another window.
#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* race() {
    const char* value = std::getenv("ORVALEN_RACE");
    return value != nullptr ? value : "";
}

// Does to the window, on a connection of its own, what a daemon would do meanwhile.
template <typename Action>
void as_the_daemon(const Action& action) {
    Display* display = XOpenDisplay(nullptr);
    if (display != nullptr) {
        action(display);
        XSync(display, False);
        XCloseDisplay(display);
    }
}

}  // namespace

extern "C" int XSelectInput(Display* display, Window window, long mask) {
    using Select = int (*)(Display*, Window, long);
    static const Select real = reinterpret_cast<Select>(dlsym(RTLD_NEXT, "XSelectInput"));
    int w = 0;
    int h = 0;
    if (mask == StructureNotifyMask && std::sscanf(race(), "resize:%dx%d", &w, &h) == 2) {
        as_the_daemon([&](Display* daemon) { XResizeWindow(daemon, window, w, h); });
    }
    const int result = real(display, window, mask);
    if (std::strcmp(race(), "x-error") == 0) {
        XMapWindow(display, 0x1fffffff);  // no window has this id: BadWindow, about it
    }
    return result;
}

extern "C" SDL_Window* SDL_CreateWindowFrom(const void* data) {
    using Adopt = SDL_Window* (*)(const void*);
    static const Adopt real = reinterpret_cast<Adopt>(dlsym(RTLD_NEXT, "SDL_CreateWindowFrom"));
    if (std::strcmp(race(), "destroy") == 0) {
        const auto window = static_cast<Window>(reinterpret_cast<std::uintptr_t>(data));
        as_the_daemon([&](Display* daemon) { XDestroyWindow(daemon, window); });
    }
    return real(data);
}
