#pragma once

#include <optional>
#include <string_view>

namespace orvalen {

// A window id as screensaver daemons write it in XSCREENSAVER_WINDOW: the whole text is one
// unsigned number, "0x" or "0X" and hexadecimal digits in either case, or decimal digits.
// Nothing for anything else (empty, signs, spaces, trailing text, zero, above LARGEST_X_ID).
std::optional<unsigned long> read_window_id(std::string_view text);

// X resource ids have 29 bits; Xlib would cut a larger number down to another window's id.
inline constexpr unsigned long LARGEST_X_ID = (1ul << 29) - 1;

// Whether an X error (its resource and error code) says that the window is gone: BadWindow or
// BadDrawable about that window. Any other error is a failure of its own.
bool means_window_gone(unsigned long resource, int error_code, unsigned long window);

}  // namespace orvalen
