#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "layers/plate.hpp"

// The plate's file as the loader reads it: opened without blocking, its PNG header read and
// weighed against the memory here before anything is decoded, and read through a stream that
// asks whether to go on between reads.

namespace orvalen {

// Opens the plate for reading. A FIFO, socket or device is refused before it is opened (a FIFO
// would block the saver for ever), and the open itself never blocks, in case one takes the
// file's place meanwhile. A folder opens, and fails to decode as a plate always has.
SDL_RWops* open_plate_file(const std::filesystem::path& path);

// What a PNG's header tells, read before the decoder allocates anything for it.
struct PngHeader {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    int bits_per_pixel = 0;
};

// The header of a PNG, or nothing for another kind of file; the file is left at its start.
std::optional<PngHeader> read_png_header(SDL_RWops* file);

// Refuses a plate whose header claims more pixels than fit in memory here, or than its file
// holds data for (a few kilobytes claiming a gigapixel would cost the whole allocation first).
void check_plate_size(const std::filesystem::path& path, const PngHeader& header,
                      std::uint64_t file_bytes);

// Asks keep_loading whether to go on, when a hundredth of a second has passed since it last
// did, so that the load hears the user between any two rows however slow the work.
class Listening {
  public:
    explicit Listening(const KeepLoading& keep_loading) : keep_loading_(keep_loading) {}

    // False once keep_loading has said to stop.
    bool go_on() {
        if (!stopped_ && keep_loading_ && std::chrono::steady_clock::now() >= next_ask_) {
            stopped_ = !keep_loading_();
            next_ask_ = std::chrono::steady_clock::now() + ASK_EVERY;
        }
        return !stopped_;
    }
    // Throws LoadStopped once keep_loading has said to stop.
    void now_and_then() {
        if (!go_on()) {
            throw LoadStopped{};
        }
    }
    bool stopped() const { return stopped_; }

  private:
    static constexpr auto ASK_EVERY = std::chrono::milliseconds(10);

    const KeepLoading& keep_loading_;
    std::chrono::steady_clock::time_point next_ask_{};
    bool stopped_ = false;
};

// The plate's file as the decoder reads it, asking whether to go on before each read; when the
// answer is no, the file ends there, and the decoder stops.
class WatchedFile {
  public:
    // Takes the file, and closes it when done.
    WatchedFile(SDL_RWops* file, Listening& listening);
    ~WatchedFile();
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;

    SDL_RWops* stream() const { return stream_; }

  private:
    static WatchedFile* self(SDL_RWops* stream) {
        return static_cast<WatchedFile*>(stream->hidden.unknown.data1);
    }

    SDL_RWops* file_;
    Listening& listening_;
    SDL_RWops* stream_;
};

}  // namespace orvalen
