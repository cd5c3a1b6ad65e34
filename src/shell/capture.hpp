#pragma once

#include <cstdint>
#include <string>

#include "shell/version.hpp"

namespace orvalen {

// Frames of simulated time per second in a capture, the saver's own rate.
inline constexpr int CAPTURE_FPS = FPS;
// Frame counts are signed 64-bit; 2^63 itself does not fit.
inline constexpr double FRAME_LIMIT = 0x1p63;

struct Shot {
    std::int64_t frame;
    const char* file;
};
// The frames written: at 2, 32 and 62 seconds.
inline constexpr Shot SHOTS[] = {
    {60, "frame_2s.png"}, {960, "frame_32s.png"}, {1860, "frame_62s.png"}};

// Draws the scene off-screen at exact simulated times (frame i at i / 30 s) for `seconds`, and
// writes the shots into out_dir, announcing each on standard output. Returns the exit status.
int run_capture(const std::string& out_dir, double seconds, int w, int h);

}  // namespace orvalen
