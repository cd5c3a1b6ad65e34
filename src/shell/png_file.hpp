#pragma once

#include <SDL.h>

#include <filesystem>

namespace orvalen {

// Writes the surface as a PNG file, atomically: the image is encoded in memory, written to a
// temporary file in the same folder, flushed, and renamed over the name. A failed or interrupted
// write leaves no truncated file and the previous one intact. Throws Failure on any error.
void write_png(SDL_Surface* surface, const std::filesystem::path& path);

}  // namespace orvalen
