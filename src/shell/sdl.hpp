#pragma once

#include <SDL.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace orvalen {

// A failure that ends the program: the message goes to standard error, the status is the exit
// status.
class Failure : public std::runtime_error {
  public:
    Failure(const std::string& message, int status = 2)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A failure of an SDL call, with SDL's own reason appended.
inline Failure sdl_failure(const std::string& what) {
    return Failure(what + ": " + SDL_GetError());
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

// Initialises SDL's video subsystem for the life of the object.
class VideoSession {
  public:
    VideoSession() {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            throw sdl_failure("cannot initialise the display");
        }
    }
    ~VideoSession() { SDL_Quit(); }
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;
};

inline SDL_Surface* window_surface(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        throw sdl_failure("cannot get the window's surface");
    }
    return surface;
}

}  // namespace orvalen
