#include "layers/png_rows.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace orvalen {

struct PngRows::Reading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    SDL_RWops* file = nullptr;
    int passes = 1;
    // libpng's reason for its last error: written where no C++ object may be made, since libpng
    // jumps out of its error handler.
    char error[256] = {};

    ~Reading() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }

    [[noreturn]] void fail() const {
        throw PngError(error[0] != '\0' ? error : "libpng could not read it");
    }
};

namespace {

// libpng's handlers and calls. libpng leaves by a long jump from its error handler to the
// setjmp of the call that failed: none of the frames it jumps over may hold a C++ object, so
// each call of libpng that may fail is made alone in a function of its own.

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* reading = static_cast<PngRows::Reading*>(png_get_error_ptr(png));
    std::strncpy(reading->error, message, sizeof reading->error - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {
    // A warning is about a chunk the picture does not need (a bad text or colour profile).
}

void read_bytes(png_structp png, png_bytep into, png_size_t count) {
    auto* reading = static_cast<PngRows::Reading*>(png_get_io_ptr(png));
    if (SDL_RWread(reading->file, into, 1, count) != count) {
        png_error(png, "the file ends before its picture does");
    }
}

// Reads the header and sets the transforms that give 8-bit RGB and a filler byte.
bool read_header(png_structp png, png_infop info, const PngLayout* layout, int* passes) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_info(png, info);
    const png_byte type = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        png_set_gray_to_rgb(png);
    }
    // The plate is drawn opaque: alpha, and a transparent colour, are left out.
    png_set_strip_alpha(png);
    if (!layout->three_bytes) {
        png_set_filler(png, layout->filler, PNG_FILLER_AFTER);
    }
    if (layout->blue_first) {
        png_set_bgr(png);
    }
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) ==
           png_get_image_width(png, info) * static_cast<png_size_t>(layout->pixel_bytes());
}

bool read_row(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_row(png, row, nullptr);
    return true;
}

}  // namespace

PngRows::PngRows(SDL_RWops* file, PngLayout layout)
    : reading_(std::make_unique<Reading>()), pixel_bytes_(layout.pixel_bytes()) {
    Reading& reading = *reading_;
    reading.file = file;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_error, on_warning);
    if (reading.png == nullptr || (reading.info = png_create_info_struct(reading.png)) == nullptr) {
        throw PngError("libpng could not start: out of memory");
    }
    png_set_read_fn(reading.png, &reading, read_bytes);
    // The plate's own checks decide what size is too large (see plate.cpp): libpng's default
    // limit of a million pixels a side is lifted to the format's own.
    png_set_user_limits(reading.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
#ifdef PNG_IGNORE_ADLER32
    // Each chunk's CRC already guards the compressed data, which libpng checks as it reads:
    // zlib's own sum over the same data once inflated is a twentieth of the decode, for nothing.
    png_set_option(reading.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    if (!read_header(reading.png, reading.info, &layout, &reading.passes)) {
        if (reading.error[0] == '\0') {
            std::strcpy(reading.error, "libpng gives its rows in a layout other than asked");
        }
        reading.fail();
    }
    width_ = static_cast<int>(png_get_image_width(reading.png, reading.info));
    height_ = static_cast<int>(png_get_image_height(reading.png, reading.info));
}

PngRows::~PngRows() = default;

void PngRows::read(const std::function<void(const std::uint8_t*)>& row,
                   const std::function<void()>& between) {
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * pixel_bytes_;
    if (reading_->passes == 1) {
        std::vector<std::uint8_t> one(row_bytes);
        for (int y = 0; y < height_; ++y) {
            between();
            if (!read_row(reading_->png, one.data())) {
                reading_->fail();
            }
            row(one.data());
        }
        return;
    }
    // Each pass fills in more of every row: the rows are whole only after the last.
    std::vector<std::uint8_t> whole(row_bytes * static_cast<std::size_t>(height_));
    for (int pass = 0; pass < reading_->passes; ++pass) {
        for (int y = 0; y < height_; ++y) {
            between();
            if (!read_row(reading_->png, &whole[row_bytes * static_cast<std::size_t>(y)])) {
                reading_->fail();
            }
        }
    }
    for (int y = 0; y < height_; ++y) {
        between();
        row(&whole[row_bytes * static_cast<std::size_t>(y)]);
    }
}

}  // namespace orvalen
