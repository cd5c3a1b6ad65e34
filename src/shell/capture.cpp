#include "shell/capture.hpp"

#include <stdlib.h>

#include <filesystem>
#include <new>
#include <system_error>

#include "layers/plate.hpp"
#include "shell/output.hpp"
#include "shell/png_file.hpp"
#include "shell/scene.hpp"
#include "shell/screen.hpp"
#include "shell/sdl.hpp"

namespace orvalen {
namespace {

// The largest side a capture draws. SDL 2.26 opened no window larger (its words for the refusal
// are kept below); later SDLs open any size, where a 20000x20000 capture takes gigabytes and
// half a minute. The bound is the program's, the same under every SDL.
constexpr int LARGEST_SIDE = 16384;

// Runs the work; running out of memory in it is a Failure saying what could not be done.
template <typename Work>
auto or_out_of_memory(const std::string& what, const Work& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw Failure("cannot " + what + ": out of memory");
    }
}

}  // namespace

int run_capture(const std::string& out_dir, double seconds, int w, int h) {
    const std::optional<std::int64_t> frames = capture_frames(seconds);
    if (!frames || w <= 0 || h <= 0) {
        throw Failure("cannot capture " + std::to_string(seconds) + " s at " + std::to_string(w) +
                      "x" + std::to_string(h));
    }
    const std::string cannot_open =
        "cannot open a " + std::to_string(w) + "x" + std::to_string(h) + " display: ";
    // Refused before the display, the plate or the frame take any memory.
    if (w > LARGEST_SIDE || h > LARGEST_SIDE) {
        throw Failure(cannot_open + "Window is too large. (at most " +
                      std::to_string(LARGEST_SIDE) + " pixels on a side)");
    }
    // The display lives only in memory, unless the user chose a driver (even an empty one).
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && setenv("SDL_VIDEODRIVER", "dummy", 1) != 0) {
        throw Failure("cannot set SDL_VIDEODRIVER");
    }
    // Capture reads no events, so SDL must leave Ctrl-C and SIGTERM to stop the process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    VideoSession video;
    WindowPtr window(
        SDL_CreateWindow(nullptr, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0));
    if (!window) {
        throw Failure(cannot_open + SDL_GetError());
    }
    Screen screen(window.get(), w, h);
    Scene scene = or_out_of_memory("build the picture", [&] {
        return Scene(load_plate_beside_program(screen.format(), {{w, h}}), w, h);
    });
    InterruptCleanup cleanup;

    const std::filesystem::path folder(out_dir);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw Failure("cannot create the capture folder " + out_dir + ": " + error.message());
    }

    const double dt = 1.0 / FPS;
    for (std::int64_t i = 0; i < *frames; ++i) {
        SDL_Surface* surface = screen.surface();
        if (screen.renewed()) {
            scene.redraw_all();
        }
        or_out_of_memory("draw frame " + std::to_string(i),
                         [&] { scene.step(surface, static_cast<double>(i) * dt); });
        for (const Shot& shot : SHOTS) {
            if (shot.frame == i) {
                write_png(surface, folder / shot.file);
                print_line(std::string("saved ") + shot.file);
            }
        }
    }
    return 0;
}

}  // namespace orvalen
