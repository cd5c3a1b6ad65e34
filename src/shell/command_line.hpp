#pragma once

#include <string>
#include <vector>

namespace orvalen {

enum class Mode { capture, version, windowed, fullscreen };

// Picks the mode from the arguments after the program path: whole words, in any case and any
// place. --capture wins over --version, which wins over --windowed, wherever each stands.
Mode choose_mode(const std::vector<std::string>& args);

struct CaptureSettings {
    std::string out_dir = "capture";
    double seconds = 64;
    int width = 1280;
    int height = 720;
    std::string error;  // empty when the settings can be used
};

// Reads the words that follow the first --capture (all arguments after the program path are
// given). The folder is the word right after it, as typed; later sizes and seconds override
// earlier ones; words that are neither are ignored.
CaptureSettings read_capture_words(const std::vector<std::string>& args);

// Whether the word is a size: digits, a lower-case "x", digits ("800x600").
bool is_size_word(const std::string& word);
// An optional sign, digits with an optional point and fraction (or a point and digits), and an
// optional exponent.
bool is_seconds_word(const std::string& word);

}  // namespace orvalen
