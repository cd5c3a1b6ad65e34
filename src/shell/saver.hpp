#pragma once

#include <SDL.h>

#include "shell/ending.hpp"

namespace orvalen {

// The saver: fullscreen at the desktop's resolution, or in its window, until the user touches a
// key or a button, moves the mouse or closes the window. Returns the exit status.
int run_saver(bool windowed);

// The window of the windowed saver.
inline constexpr int WINDOW_X = 60, WINDOW_Y = 40, WINDOW_W = 1100, WINDOW_H = 640;

// The part of an SDL event the ending rules look at.
Input to_input(const SDL_Event& event);

}  // namespace orvalen
