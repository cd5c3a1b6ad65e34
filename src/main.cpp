#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "layers/plate.hpp"
#include "shell/capture.hpp"
#include "shell/command_line.hpp"
#include "shell/output.hpp"
#include "shell/saver.hpp"
#include "shell/saver_clock.hpp"
#include "shell/saver_desktop.hpp"
#include "shell/saver_signals.hpp"
#include "shell/version.hpp"
#include "shell/wayland/wayland_desktop.hpp"
#include "shell/x11/sdl_desktop.hpp"

namespace {

// The saver on the desktop of the window system it finds. Wayland is spoken directly where it
// can be (no OpenGL: frames from shared memory); X through SDL. The signals are the saver's own
// before either opens a window. The plate is decoded meanwhile; the first load takes the rows
// decoded ahead, a later one (views grown) reads the plate beside the program again.
int run_saver_here(bool windowed) {
    using namespace orvalen;
    SaverSignals signals;
    PlateReadAhead plate_ahead;
    std::unique_ptr<SaverDesktop> desktop = open_wayland_desktop(windowed);
    if (!desktop) {
        desktop = open_sdl_desktop(windowed);
    }
    SteadyClock clock;
    bool first_load = true;
    const PlateLoader load_plate = [&](Uint32 format, const std::vector<ScreenSize>& sizes,
                                       const KeepLoading& keep_loading) {
        if (std::exchange(first_load, false)) {
            return load_plate_levels(plate_ahead, format, sizes, keep_loading);
        }
        return load_plate_beside_program(format, sizes, keep_loading);
    };
    return run_saver(*desktop, signals, clock, load_plate);
}

int run(const std::vector<std::string>& args) {
    using namespace orvalen;
    switch (choose_mode(args)) {
        case Mode::capture: {
            const CaptureSettings settings = read_capture_words(args);
            if (!settings.error.empty()) {
                throw Failure(settings.error);
            }
            return run_capture(settings.out_dir, settings.seconds, settings.width, settings.height);
        }
        case Mode::version:
            print_line(std::string(APP) + " " + VERSION + " \u2014 " + CODENAME);
            return 0;
        case Mode::windowed:
            return run_saver_here(true);
        case Mode::fullscreen:
            return run_saver_here(false);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    orvalen::hold_standard_streams();
    // A reader that goes away is a write error like any other, reported with a reason.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const int status = run(std::vector<std::string>(argv + 1, argv + argc));
        orvalen::finish_standard_output();
        return status;
    } catch (const orvalen::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "orvalen: out of memory\n");
        return orvalen::Failure::STATUS;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvalen: %s\n", error.what());
        return orvalen::Failure::STATUS;
    }
}
