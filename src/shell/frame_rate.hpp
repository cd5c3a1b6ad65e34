#pragma once

namespace orvalen {

// The most passes a second of the saver's loop, and the frames of simulated time per second in
// a capture, so a captured frame is the saver's picture at that moment.
inline constexpr int FPS = 30;

}  // namespace orvalen
