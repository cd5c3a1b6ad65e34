#include "shell/x11/video.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/library_chatter.hpp"
#include "shell/x11/x11.hpp"
#include "shell/x11/x_errors.hpp"

namespace orvalen {
namespace {

// The SDL video drivers that show the saver's windows and read the user's input.
constexpr std::array<std::string_view, 3> SEEN_DRIVERS = {"x11", "wayland", "kmsdrm"};

bool shows_and_hears(std::string_view driver) {
    return std::any_of(SEEN_DRIVERS.begin(), SEEN_DRIVERS.end(), [&](std::string_view seen) {
        return std::equal(
            driver.begin(), driver.end(), seen.begin(), seen.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
}

}  // namespace

void start_video(std::optional<VideoSession>& video) {
    // A screensaver must not keep the desktop from blanking or powering down the monitor.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SIGTERM and SIGINT are the saver's own to answer (SaverSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The saver needs nothing of D-Bus, which SDL asks for input methods. An address no transport
    // takes makes libdbus fail at once, where no bus would make it start one (dbus-launch) and
    // hold the first frames up by seconds.
    for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        if (setenv(bus, "disabled:", 1) != 0) {
            throw Failure(std::string("cannot set ") + bus);
        }
    }
    {
        // SDL tries each video driver in turn, and libwayland says why it could not connect
        // even when X then works: only the program's own line may reach standard error.
        LibraryChatter quiet;
        video.emplace();
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to an off-screen driver when there is no display at all, and the user may
    // name any of its drivers, some of which show nothing (dummy, offscreen) or hear nothing
    // (evdev, a dummy reading no events here): a saver nobody can see or end would run until
    // killed. So only the drivers known to do both are taken.
    if (!shows_and_hears(driver)) {
        throw Failure("no display to show the saver on (SDL's \"" + driver +
                      "\" video driver shows nothing or reads no input; is DISPLAY set?)");
    }
    if (driver == "x11") {
        // The frame is drawn in memory, so on X it goes as it is (shared memory, only the
        // rectangles that changed) rather than through an OpenGL texture uploaded whole every
        // frame.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        handle_x_errors();
        // SDL makes no framebuffer for a 30-bit window: such a screen gets 24-bit windows.
        if (const std::optional<unsigned long> visual = plain_visual()) {
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(*visual).c_str());
        }
    }
}

void restart_video() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw sdl_failure("cannot initialise the display again");
    }
    if (driver == "x11") {
        handle_x_errors();  // SDL's X driver sets a handler of its own as it starts
    }
    if (SDL_ShowCursor(SDL_DISABLE) < 0) {
        throw sdl_failure("cannot hide the mouse cursor");
    }
}

}  // namespace orvalen
