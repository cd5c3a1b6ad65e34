#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "base/sdl_handles.hpp"
#include "shell/screen.hpp"

namespace orvalen {

// The frame of a window whose pixels only a renderer reaches: on Wayland at scale 2, a window of
// 1280 x 720 points has 2560 x 1440 pixels, but its surface (SDL_GetWindowSurface) has one pixel
// a point, which the compositor enlarges. Frames are drawn in memory at the window's own pixels
// (frame_pixels), the rectangles that changed are uploaded to a texture, and the texture is
// copied one to one onto the window.
class RenderedScreen final : public WindowScreen {
  public:
    // For a window opened at `asked` points, which a window that is not fullscreen keeps.
    RenderedScreen(SDL_Window* window, ScreenSize asked);

    Uint32 format() const override { return FORMAT; }
    ScreenSize size() const override;
    SDL_Surface* surface() override;
    bool renewed() const override { return renewed_; }
    void present(const std::vector<SDL_Rect>* changed) override;

  private:
    // Every renderer of SDL's takes this format as it is.
    static constexpr Uint32 FORMAT = SDL_PIXELFORMAT_XRGB8888;

    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };

    SDL_Window* window_;
    ScreenSize asked_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    // The texture goes before the renderer that made it.
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    SurfacePtr canvas_;
    bool renewed_ = true;
    bool uploaded_whole_ = false;
};

}  // namespace orvalen
