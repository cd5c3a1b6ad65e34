#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/frame_rate.hpp"

namespace orvalen {

struct Shot {
    std::int64_t frame;
    const char* file;
};
// The frames written: at 2, 32 and 62 seconds.
inline constexpr Shot SHOTS[] = {
    {60, "frame_2s.png"}, {960, "frame_32s.png"}, {1860, "frame_62s.png"}};

// The frames a capture of `seconds` draws: trunc(seconds x FPS), none when that is negative;
// nothing when the seconds are not finite or the count does not fit a signed 64-bit counter.
inline std::optional<std::int64_t> capture_frames(double seconds) {
    // Frame counts are signed 64-bit; 2^63 itself does not fit.
    constexpr double FRAME_LIMIT = 0x1p63;
    const double product = seconds * FPS;
    if (!std::isfinite(seconds) || !(product < FRAME_LIMIT)) {
        return std::nullopt;
    }
    // A product below a signed 64-bit counter's range must not be converted at all.
    if (product <= 0) {
        return 0;
    }
    return static_cast<std::int64_t>(product);
}

// Draws the scene off-screen at exact simulated times (frame i at i / FPS s) for `seconds`, and
// writes the shots into out_dir, announcing each on standard output. Returns the exit status.
int run_capture(const std::string& out_dir, double seconds, int w, int h);

}  // namespace orvalen
