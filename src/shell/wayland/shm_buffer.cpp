/*
 * Gives one piece of memory two faces: a wl_buffer the compositor reads and an SDL surface drawn
 * on here, both over the same pixels. The constructor undoes its own steps before it throws, since
 * the destructor does not run for an object that was not finished. hand_over() sets the held mark,
 * and on_release() clears it when the connection dispatches the compositor's event.
 */
#include "shell/wayland/shm_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/failure.hpp"

namespace orvalen {
namespace {

constexpr int BYTES_PER_PIXEL = 4;

Failure system_failure(const std::string& what) {
    return Failure(what + ": " + std::strerror(errno));
}

}  // namespace

// At 1920 by 1080 the stride is 7680 bytes and the whole 8294400. The stride is declared before
// the byte count, so it is set by the time the count reads it.
ShmBuffer::ShmBuffer(wl_shm* shm, ScreenSize size)
    : size_(size),
      stride_(size.w * BYTES_PER_PIXEL),
      bytes_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(size.h)) {
    const int fd = ::memfd_create("orvalen-frame", MFD_CLOEXEC);
    if (fd < 0) {
        throw system_failure("cannot make memory for a frame");
    }
    // A new memfd is empty; without a length, touching the mapping would fault.
    if (::ftruncate(fd, static_cast<off_t>(bytes_)) != 0) {
        // Made before close(), which may overwrite the errno it reads.
        const Failure failure = system_failure("cannot make memory for a frame");
        ::close(fd);
        throw failure;
    }
    pixels_ = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels_ == MAP_FAILED) {
        pixels_ = nullptr;
        const Failure failure = system_failure("cannot map the memory of a frame");
        ::close(fd);
        throw failure;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, size.w, size.h, stride_, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps what it needs of the pool, and the compositor has the memory of its own.
    wl_shm_pool_destroy(pool);
    ::close(fd);
    static const wl_buffer_listener listener = {.release = &ShmBuffer::on_release};
    // The listener keeps this address, so the object must stay where it is while the wl_buffer
    // lives.
    wl_buffer_add_listener(buffer_, &listener, this);
    surface_.reset(
        SDL_CreateRGBSurfaceWithFormatFrom(pixels_, size.w, size.h, 32, stride_, FORMAT));
    if (!surface_) {
        wl_buffer_destroy(buffer_);
        ::munmap(pixels_, bytes_);
        throw sdl_failure("cannot make a surface for a frame");
    }
}

ShmBuffer::~ShmBuffer() {
    // The surface only borrows the pixels, so it goes before they are unmapped.
    surface_.reset();
    wl_buffer_destroy(buffer_);
    ::munmap(pixels_, bytes_);
}

void ShmBuffer::on_release(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->held_ = false;
}

void ShmBuffer::copy_from(const ShmBuffer& other, const std::vector<PixelRect>* rects) {
    if (other.size_ != size_) {
        return;
    }
    if (rects == nullptr) {
        std::memcpy(pixels_, other.pixels_, bytes_);
        return;
    }
    auto* to = static_cast<std::uint8_t*>(pixels_);
    const auto* from = static_cast<const std::uint8_t*>(other.pixels_);
    for (const PixelRect& rect : *rects) {
        // The scenes' rectangles lie in the frame; clipped all the same, since a copy outside
        // it would write past the memory.
        const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
        // A rectangle at x -3, 10 wide, is cut to columns 0 to 6: x0 is 0 and x1 is 7.
        const int x1 = std::min(rect.x + rect.w, size_.w), y1 = std::min(rect.y + rect.h, size_.h);
        if (x0 >= x1 || y0 >= y1) {
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(x1 - x0) * BYTES_PER_PIXEL;
        for (int y = y0; y < y1; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * stride_ + x0 * BYTES_PER_PIXEL;
            std::memcpy(to + at, from + at, length);
        }
    }
}

}  // namespace orvalen
