/*
 * Runs the mode the arguments choose and turns the outcome into the exit status: what the mode
 * returns, a Failure's own status, or 2 for another standard exception.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "shell/capture.hpp"
#include "shell/command_line.hpp"
#include "shell/saver.hpp"
#include "shell/version.hpp"

namespace {

int run(const std::vector<std::string>& args) {
    using namespace orvalen;
    switch (choose_mode(args)) {
        case Mode::capture: {
            const CaptureSettings settings = read_capture_words(args);
            // Bad capture words come back as text in the settings; thrown here, they reach main's
            // handler before any capture starts.
            if (!settings.error.empty()) {
                throw Failure(settings.error);
            }
            return run_capture(settings.out_dir, settings.seconds, settings.width, settings.height);
        }
        case Mode::version:
            std::printf("%s %s \u2014 %s\n", APP, VERSION, CODENAME);
            return 0;
        case Mode::windowed:
            return run_saver(true);
        case Mode::fullscreen:
            return run_saver(false);
    }
    // Reached only if the mode is none of the cases above.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const orvalen::Failure& failure) {
        // A Failure's text is printed as it stands, while other exceptions get the program's name
        // in front.
        std::fprintf(stderr, "%s\n", failure.what());
        return failure.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvalen: %s\n", error.what());
        return 2;
    }
}
