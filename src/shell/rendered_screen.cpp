#include "shell/rendered_screen.hpp"

#include <cstddef>
#include <cstdint>

#include "shell/pixel_scale.hpp"
#include "shell/sdl.hpp"

namespace orvalen {

RenderedScreen::RenderedScreen(SDL_Window* window, ScreenSize asked)
    : window_(window), asked_(asked) {
    // No vsync: the saver paces itself, and a pass never waits on the display.
    renderer_.reset(SDL_CreateRenderer(window_, -1, 0));
    if (!renderer_) {
        throw sdl_failure("cannot make a renderer for the window");
    }
}

ScreenSize RenderedScreen::size() const {
    ScreenSize window;
    ScreenSize output;
    SDL_GetWindowSize(window_, &window.w, &window.h);
    if (SDL_GetRendererOutputSize(renderer_.get(), &output.w, &output.h) != 0) {
        output = window;
    }
    // A fullscreen window is as large as its output, whatever size it was opened at: an output
    // given another mode while the saver runs is not always reported as a changed display.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
        return frame_pixels(window, window, output);
    }
    return frame_pixels(asked_, window, output);
}

SDL_Surface* RenderedScreen::surface() {
    const ScreenSize frame = size();
    renewed_ = !canvas_ || canvas_->w != frame.w || canvas_->h != frame.h;
    if (renewed_) {
        texture_.reset();
        canvas_.reset(SDL_CreateRGBSurfaceWithFormat(0, frame.w, frame.h, 32, FORMAT));
        if (!canvas_) {
            throw sdl_failure("cannot make a surface for the frame");
        }
        texture_.reset(SDL_CreateTexture(renderer_.get(), FORMAT, SDL_TEXTUREACCESS_STREAMING,
                                         frame.w, frame.h));
        if (!texture_) {
            throw sdl_failure("cannot make a texture for the frame");
        }
        // The picture is opaque, and copied one to one.
        SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
        uploaded_whole_ = false;
    }
    return canvas_.get();
}

void RenderedScreen::present(const std::vector<SDL_Rect>* changed) {
    if (changed == nullptr || !uploaded_whole_) {
        if (SDL_UpdateTexture(texture_.get(), nullptr, canvas_->pixels, canvas_->pitch) != 0) {
            throw sdl_failure("cannot upload the frame");
        }
        uploaded_whole_ = true;
    } else if (changed->empty()) {
        return;  // the window still shows the last frame
    } else {
        for (const SDL_Rect& rect : *changed) {
            const auto* corner = static_cast<const std::uint8_t*>(canvas_->pixels) +
                                 static_cast<std::ptrdiff_t>(rect.y) * canvas_->pitch + rect.x * 4;
            if (SDL_UpdateTexture(texture_.get(), &rect, corner, canvas_->pitch) != 0) {
                throw sdl_failure("cannot upload the frame");
            }
        }
    }
    // The renderer's buffer holds nothing of the last frame once presented: the whole texture
    // goes every time, on black where the window is larger than the frame.
    ScreenSize output;
    if (SDL_GetRendererOutputSize(renderer_.get(), &output.w, &output.h) != 0) {
        throw sdl_failure("cannot read the window's pixels");
    }
    const SDL_Rect frame{0, 0, canvas_->w, canvas_->h};
    if (output.w > frame.w || output.h > frame.h) {
        if (SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255) != 0 ||
            SDL_RenderClear(renderer_.get()) != 0) {
            throw sdl_failure("cannot clear the window");
        }
    }
    if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &frame) != 0) {
        throw sdl_failure("cannot present the frame");
    }
    SDL_RenderPresent(renderer_.get());
}

}  // namespace orvalen
