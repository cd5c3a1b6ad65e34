// The least a fullscreen program pays to show frames through an SDL renderer, for the saver's
// cost on Wayland to be read against: 30 times a second, one streaming texture at the output's
// own pixels gets one 64 x 64 square (or, with "whole", every pixel) uploaded, is copied onto the
// window and presented. Runs until SIGTERM or a quit request.
//   renderer_loop [whole]
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const bool whole = argc > 1 && std::strcmp(argv[1], "whole") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "renderer_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("renderer_loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                         480, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    int w = 0;
    int h = 0;
    if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
        std::fprintf(stderr, "renderer_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    std::vector<Uint32> pixels(static_cast<size_t>(w) * h, 0x203040);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    constexpr int SIDE = 64;
    for (Uint32 frame = 0;; ++frame) {
        const Uint32 start = SDL_GetTicks();
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {  // SIGTERM comes as a quit request
                SDL_Quit();
                return 0;
            }
        }
        const SDL_Rect square{static_cast<int>(frame * 7 % (w - SIDE)),
                              static_cast<int>(frame * 3 % (h - SIDE)), SIDE, SIDE};
        const Uint32 colour = 0x102030 + frame * 0x010101;
        for (int y = square.y; y < square.y + SIDE; ++y) {
            for (int x = square.x; x < square.x + SIDE; ++x) {
                pixels[static_cast<size_t>(y) * w + x] = colour;
            }
        }
        if (whole) {
            SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
        } else {
            SDL_UpdateTexture(texture, &square,
                              pixels.data() + static_cast<size_t>(square.y) * w + square.x, w * 4);
        }
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        const Uint32 spent = SDL_GetTicks() - start;
        if (spent < 33) {
            SDL_Delay(33 - spent);
        }
    }
}
