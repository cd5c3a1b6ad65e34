#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvalen {

// A PNG that libpng could not read: its reason.
class PngError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of a pixel as PngRows gives them: red, green and blue in this order, or blue first,
// and a fourth byte of `filler`, or, when `three_bytes`, no fourth byte.
struct PngLayout {
    bool blue_first = false;
    std::uint8_t filler = 255;
    bool three_bytes = false;

    int pixel_bytes() const { return three_bytes ? 3 : 4; }
};

// A PNG read row by row with libpng: whatever its kind (a palette, grey, 16 bits a sample, a
// transparent colour, an alpha channel, interlaced), each row comes as 8-bit red, green and blue
// and a filler byte or none, as `layout` says, the samples as the file has them (no gamma applied,
// 16 bits cut to their high byte). Only an interlaced file is held whole, since its rows come in
// seven passes. Reads through `file`, which it does not close; throws PngError.
class PngRows {
  public:
    PngRows(SDL_RWops* file, PngLayout layout);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // Reads the rows from the first, handing each to `row` (layout.pixel_bytes() a pixel).
    // `between` is called before each row libpng reads, interlaced passes included; what either
    // throws ends the read.
    void read(const std::function<void(const std::uint8_t*)>& row,
              const std::function<void()>& between);

    struct Reading;  // libpng's state, and where its error is told

  private:
    std::unique_ptr<Reading> reading_;
    int width_ = 0;
    int height_ = 0;
    int pixel_bytes_ = 4;
};

}  // namespace orvalen
