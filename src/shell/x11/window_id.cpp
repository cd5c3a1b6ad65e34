#include "shell/x11/window_id.hpp"

#include <X11/X.h>

#include <charconv>

namespace orvalen {

std::optional<unsigned long> read_window_id(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars takes no sign, space or prefix of its own, so only digits get this far.
    unsigned long id = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, id, base);
    if (text.empty() || error != std::errc{} || end != last || id == 0 || id > LARGEST_X_ID) {
        return std::nullopt;
    }
    return id;
}

bool means_window_gone(unsigned long resource, int error_code, unsigned long window) {
    return resource == window && (error_code == BadWindow || error_code == BadDrawable);
}

}  // namespace orvalen
