#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace orvalen {

// A failure that ends the program: the message goes to standard error, the status is the exit
// status.
class Failure : public std::runtime_error {
  public:
    static constexpr int STATUS = 2;

    explicit Failure(const std::string& message, int status = STATUS)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A failure of an SDL call, with SDL's own reason appended.
inline Failure sdl_failure(const std::string& what) {
    return Failure(what + ": " + SDL_GetError());
}

}  // namespace orvalen
