// Feeds arbitrary words after --capture to the command-line reader and checks what it promises:
// it never crashes, and it either gives usable settings or an error naming one of the words.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/capture.hpp"
#include "shell/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One word per line; the first is the folder.
    std::vector<std::string> words{"--capture"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);

    if (orvalen::choose_mode(words) != orvalen::Mode::capture) {
        std::abort();
    }
    const orvalen::CaptureSettings settings = orvalen::read_capture_words(words);
    if (settings.error.empty()) {
        // A capture of these settings can run: sides of at least one pixel, and a frame count.
        const bool usable = settings.width >= 1 && settings.height >= 1 &&
                            std::isfinite(settings.seconds) &&
                            orvalen::capture_frames(settings.seconds).has_value();
        if (!usable || settings.out_dir != words[1]) {
            std::abort();
        }
    } else {
        bool named = false;
        for (std::size_t i = 2; i < words.size(); ++i) {
            named = named || settings.error.find("\"" + words[i] + "\"") != std::string::npos;
        }
        if (!named) {
            std::abort();
        }
    }
    return 0;
}
