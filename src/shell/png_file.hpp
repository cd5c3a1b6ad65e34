#pragma once

#include <SDL.h>
#include <signal.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace orvalen {

// Writes the surface as a PNG file: encode_png, then write_whole_png.
void write_png(SDL_Surface* surface, const std::filesystem::path& path);

// The surface encoded as a PNG in memory. A Failure naming the path when it cannot be.
std::vector<std::uint8_t> encode_png(SDL_Surface* surface, const std::filesystem::path& path);

// True when the bytes are a whole PNG: the signature first and the IEND chunk last.
bool is_whole_png(const std::vector<std::uint8_t>& bytes);

// Puts the bytes in place as the file, atomically: they must be a whole PNG, they are written to
// a temporary file in the same folder, flushed, and renamed over the name. A failed or
// interrupted write leaves no temporary file and the previous file intact. Throws a Failure.
void write_whole_png(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path);

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT first remove a temporary file being
// written, then end the process as the signal would (as the first process of a container, which
// ignores them, with the status 128 + the signal).
class InterruptCleanup {
  public:
    static constexpr std::array<int, 4> SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

    InterruptCleanup();
    // Put back once: a copy would put the handlers back twice.
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
    ~InterruptCleanup();

  private:
    std::array<struct sigaction, SIGNALS.size()> previous_{};
};

}  // namespace orvalen
