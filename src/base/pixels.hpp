#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <type_traits>

namespace orvalen {

// A rectangle of pixels: corner (x, y), size w x h.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PixelRect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PixelRect& rect) {
    return out << "(" << rect.x << ", " << rect.y << ", " << rect.w << ", " << rect.h << ")";
}

// Rows of 4-byte pixels that someone else owns: the first pixel, bytes from one row to the
// next, and the size in pixels.
template <typename Byte>
struct BasicPixelView {
    Byte* pixels = nullptr;
    int pitch = 0;
    int w = 0;
    int h = 0;

    Byte* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }

    // Pixels that may be written can always be read.
    operator BasicPixelView<const Byte>() const requires(!std::is_const_v<Byte>) {
        return {pixels, pitch, w, h};
    }
};
using PixelView = BasicPixelView<std::uint8_t>;
using ConstPixelView = BasicPixelView<const std::uint8_t>;

}  // namespace orvalen
