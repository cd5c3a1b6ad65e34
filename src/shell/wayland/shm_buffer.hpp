#pragma once

#include <SDL.h>

#include <vector>

#include "base/pixels.hpp"
#include "base/sdl_handles.hpp"
#include "layers/levels.hpp"

struct wl_buffer;
struct wl_shm;

namespace orvalen {

// One frame's pixels in memory shared with the compositor (wl_shm, a memfd of its own), 32-bit
// XRGB, which every compositor takes. Once attached and committed the compositor holds it until
// it says it is done (wl_buffer.release): until then nothing may write it.
class ShmBuffer {
  public:
    // The pixel format, in SDL's words, frames are drawn in: the bytes of wl_shm's XRGB8888,
    // with the byte the compositor does not read kept at 0xff (the plate is drawn opaque), since
    // some copy it as it is: Weston's screenshots of a surface with 0 there are transparent.
    static constexpr Uint32 FORMAT = SDL_PIXELFORMAT_ARGB8888;

    ShmBuffer(wl_shm* shm, ScreenSize size);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    ScreenSize size() const { return size_; }
    wl_buffer* buffer() const { return buffer_; }
    // The pixels, to draw on.
    SDL_Surface* surface() const { return surface_.get(); }
    bool held() const { return held_; }
    // The compositor takes it with the next commit.
    void hand_over() { held_ = true; }

    // Copies these rectangles of another buffer of the same size, or all of it when `rects` is
    // null.
    void copy_from(const ShmBuffer& other, const std::vector<PixelRect>* rects);

  private:
    static void on_release(void* data, wl_buffer* buffer);

    ScreenSize size_;
    int stride_;
    std::size_t bytes_;
    void* pixels_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    SurfacePtr surface_;
    bool held_ = false;
};

}  // namespace orvalen
