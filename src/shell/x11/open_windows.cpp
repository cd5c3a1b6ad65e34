#include "shell/x11/open_windows.hpp"

#include <cstdlib>
#include <string>

#include "shell/sdl.hpp"
#include "shell/version.hpp"
#include "shell/window_system.hpp"
#include "shell/x11/monitor_layout.hpp"
#include "shell/x11/randr_watch.hpp"
#include "shell/x11/video.hpp"
#include "shell/x11/x11.hpp"

namespace orvalen {
namespace {

// One of the saver's own windows, titled.
WindowPtr open_titled_window(int x, int y, int w, int h, Uint32 flags) {
    WindowPtr window(SDL_CreateWindow(TITLE, x, y, w, h, flags));
    if (!window) {
        throw sdl_failure("cannot open the display");
    }
    SDL_SetWindowTitle(window.get(), TITLE);
    if (std::string(SDL_GetCurrentVideoDriver()) == "x11") {
        pass_focus_on_when_gone(window.get());
    }
    return window;
}

SaverWindow open_windowed() {
    const std::string position = std::to_string(WINDOW_X) + "," + std::to_string(WINDOW_Y);
    if (setenv("SDL_VIDEO_WINDOW_POS", position.c_str(), 1) != 0) {
        throw Failure("cannot set SDL_VIDEO_WINDOW_POS");
    }
    return SaverWindow::own(open_titled_window(WINDOW_X, WINDOW_Y, WINDOW_W, WINDOW_H, 0),
                            {WINDOW_X, WINDOW_Y, WINDOW_W, WINDOW_H}, {{0, 0, WINDOW_W, WINDOW_H}});
}

}  // namespace

FullscreenLayout read_fullscreen_layout(const MonitorWatch* monitors) {
    FullscreenLayout layout;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode desktop;
        SDL_Rect bounds;
        if (SDL_GetDesktopDisplayMode(i, &desktop) != 0 || SDL_GetDisplayBounds(i, &bounds) != 0) {
            throw sdl_failure("cannot read the desktop's resolution");
        }
        layout.displays.push_back({bounds.x, bounds.y, desktop.w, desktop.h});
    }
    layout.places =
        lay_out_views(monitors ? monitors->monitors() : std::vector<PixelRect>{}, layout.displays);
    if (monitors) {
        layout.outputs = monitors->outputs();
    }
    return layout;
}

std::vector<PixelRect> places_on(const FullscreenLayout& layout, int index) {
    std::vector<PixelRect> mine;
    for (const ViewPlace& place : layout.places) {
        if (place.display == index) {
            mine.push_back(place.rect);
        }
    }
    return mine;
}

std::vector<SaverWindow> open_fullscreen(const FullscreenLayout& layout) {
    if (layout.displays.empty()) {
        throw sdl_failure("cannot read the desktop's resolution");
    }
    // The windows cover their displays as the desktop has them ("fullscreen desktop"), never
    // setting a display's mode: SDL would put the mode it read at the start back when the window
    // closes, undoing a change made meanwhile (a laptop docked).
    const Uint32 fullscreen = SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::vector<SaverWindow> windows;
    for (int i = 0; i < static_cast<int>(layout.displays.size()); ++i) {
        const PixelRect& display = layout.displays[i];
        windows.push_back(SaverWindow::own(open_titled_window(SDL_WINDOWPOS_UNDEFINED_DISPLAY(i),
                                                              SDL_WINDOWPOS_UNDEFINED_DISPLAY(i),
                                                              display.w, display.h, fullscreen),
                                           display, places_on(layout, i)));
        if (std::string(SDL_GetCurrentVideoDriver()) == "x11") {
            windows.back().hold_screen();
        }
    }
    return windows;
}

bool opens_fullscreen(bool windowed) {
    return !windowed && SDL_getenv(HANDED_WINDOW_VARIABLE) == nullptr;
}

std::vector<SaverWindow> open_saver_windows(bool windowed,
                                            const std::optional<FullscreenLayout>& layout) {
    std::vector<SaverWindow> windows;
    if (const char* id = SDL_getenv(HANDED_WINDOW_VARIABLE)) {
        // The daemon owns the window's title, cursor and input.
        windows.push_back(SaverWindow::handed(std::make_unique<HandedWindow>(id)));
        return windows;
    }
    if (SDL_ShowCursor(SDL_DISABLE) < 0) {
        throw sdl_failure("cannot hide the mouse cursor");
    }
    if (windowed) {
        windows.push_back(open_windowed());
        return windows;
    }
    return open_fullscreen(*layout);
}

void follow_fullscreen_layout(std::vector<SaverWindow>& windows, FullscreenLayout& layout,
                              const MonitorWatch* monitors, const SharedPlate& plate) {
    FullscreenLayout now = read_fullscreen_layout(monitors);
    if (now.outputs != layout.outputs && displays_behind(now.displays, now.outputs)) {
        // An output shows another place or size than SDL read (SDL 2.26 hears of outputs
        // connected and disconnected only, and reads the others' modes as its video starts): a
        // window of the old display's size would cover a corner of the screen and hear the
        // pointer only there. SDL's video starts again and reads them.
        windows.clear();
        restart_video();
        now = read_fullscreen_layout(monitors);
        layout.displays.clear();  // the windows are gone: new ones are opened below
    }
    if (now == layout || now.displays.empty()) {
        return;  // with no display at all (every output off), the windows wait as they are
    }
    if (now.displays == layout.displays) {
        for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
            windows[i].move_views(places_on(now, i));
        }
    } else {
        windows.clear();  // the old windows go before new ones take their displays
        windows = open_fullscreen(now);
        for (SaverWindow& window : windows) {
            window.build_views(plate);
        }
    }
    layout = std::move(now);
}

}  // namespace orvalen
