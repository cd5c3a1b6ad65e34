/*
 * Turns the argument words into a run mode and, for a capture, into its folder, size and length.
 * choose_mode and read_capture_words each scan the list on their own and share no state. A word is
 * matched against a strict grammar (is_size_word, is_seconds_word) before it is converted, so the
 * converters can rely on its shape. A bad value is not thrown here: it comes back in
 * CaptureSettings::error for the caller to test.
 */
#include "shell/command_line.hpp"

#include <locale.h>
#include <stdlib.h>
#include <algorithm>
#include <cctype>
#include <charconv>

#include "shell/capture.hpp"

namespace orvalen {
namespace {

std::string lower(const std::string& word) {
    std::string copy = word;
    // Taking each char as unsigned keeps std::tolower defined for bytes above 127.
    std::transform(copy.begin(), copy.end(), copy.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return copy;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Moves past a run of digits; returns how many there were.
std::size_t skip_digits(const std::string& word, std::size_t& i) {
    std::size_t start = i;
    while (i < word.size() && is_digit(word[i])) {
        ++i;
    }
    return i - start;
}

// The grammar has been checked, so strtod only converts; the "C" locale keeps the point a ".".
double to_double(const std::string& word) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(word.c_str(), nullptr, c_locale);
}

// A side of a size; false when it is zero or does not fit an int.
bool to_side(const char* first, const char* last, int& side) {
    // from_chars reports a number past the int range in ec, so 2147483648 is refused rather than
    // wrapped.
    auto [end, ec] = std::from_chars(first, last, side);
    return ec == std::errc{} && end == last && side > 0;
}

}  // namespace

Mode choose_mode(const std::vector<std::string>& args) {
    auto present = [&](const char* word) {
        return std::any_of(args.begin(), args.end(),
                           [&](const std::string& arg) { return lower(arg) == word; });
    };
    if (present("--capture")) {
        return Mode::capture;
    }
    if (present("--version")) {
        return Mode::version;
    }
    if (present("--windowed")) {
        return Mode::windowed;
    }
    return Mode::fullscreen;
}

bool is_size_word(const std::string& word) {
    std::size_t i = 0;
    if (skip_digits(word, i) == 0 || i >= word.size() || word[i] != 'x') {
        return false;
    }
    ++i;
    return skip_digits(word, i) > 0 && i == word.size();
}

// Stricter than strtod, which would also take "inf", "nan" and "0x10"; here the grammar must use
// up the whole word.
bool is_seconds_word(const std::string& word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        ++i;
    }
    std::size_t digits = skip_digits(word, i);
    if (i < word.size() && word[i] == '.') {
        ++i;
        digits += skip_digits(word, i);
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" do
    // not.
    if (digits == 0) {
        return false;
    }
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
            ++i;
        }
        if (skip_digits(word, i) == 0) {
            return false;
        }
    }
    return i == word.size();
}

CaptureSettings read_capture_words(const std::vector<std::string>& args) {
    CaptureSettings settings;
    auto capture = std::find_if(args.begin(), args.end(),
                                [](const std::string& arg) { return lower(arg) == "--capture"; });
    if (capture == args.end()) {
        return settings;
    }
    auto word = capture + 1;
    if (word != args.end()) {
        // Taken whatever its form, so in "--capture 10" the 10 is the folder and the length stays
        // 64.
        settings.out_dir = *word++;
    }

    std::string size_error;
    std::string seconds_word;
    for (; word != args.end(); ++word) {
        if (is_size_word(*word)) {
            const char* first = word->data();
            const char* last = first + word->size();
            const char* cross = std::find(first, last, 'x');
            int width = 0;
            int height = 0;
            if (to_side(first, cross, width) && to_side(cross + 1, last, height)) {
                settings.width = width;
                settings.height = height;
                // A later good size clears an earlier bad one: "0x600 800x600" is accepted, while
                // the reverse order ends in an error.
                size_error.clear();
            } else {
                size_error = "bad capture size \"" + *word +
                             "\": each side must be at least 1 and at most 2147483647";
            }
        } else if (is_seconds_word(*word)) {
            seconds_word = *word;
            settings.seconds = to_double(*word);
        }
    }

    if (!size_error.empty()) {
        settings.error = size_error;
    } else if (!capture_frames(settings.seconds)) {
        // The default 64 seconds make 1920 frames and pass, so only a seconds word leads here and
        // seconds_word is not empty. "1e999", for one, converts to infinity.
        settings.error = "bad capture length \"" + seconds_word + "\": too many seconds";
    }
    return settings;
}

}  // namespace orvalen
