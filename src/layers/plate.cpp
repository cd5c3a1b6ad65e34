#include "layers/plate.hpp"

#include <SDL_image.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/failure.hpp"
#include "base/library_chatter.hpp"
#include "layers/crop_path.hpp"
#include "layers/plate_file.hpp"
#include "layers/png_rows.hpp"

namespace orvalen {
namespace {

// Turns rows of 8-bit red, green, blue and a filler byte (or none) into rows of the screen's
// pixels, opaque: the same pixels as SDL's conversion of the decoded picture. When the screen's
// pixels are such bytes, in red's or blue's order, libpng is asked for them as they are.
class RowConverter {
  public:
    // `decoded`, when given, is the layout the rows come in, whatever layout() asks: red first,
    // with a filler byte of 255 or none.
    RowConverter(Uint32 screen_format, int width, std::optional<PngLayout> decoded = {})
        : format_(SDL_AllocFormat(screen_format)),
          pixel_bytes_(decoded ? decoded->pixel_bytes() : 4) {
        if (format_ == nullptr) {
            throw sdl_failure("cannot convert the plate to the screen's pixel format");
        }
        const SDL_PixelFormat& f = *format_;
        const bool whole_bytes = f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0 && f.Gshift == 8 &&
                                 (f.Amask == 0 || f.Amask == 0xff000000u);
        if (whole_bytes &&
            ((f.Rshift == 0 && f.Bshift == 16) || (f.Rshift == 16 && f.Bshift == 0))) {
            layout_ = {f.Rshift == 16, static_cast<std::uint8_t>(f.Amask == 0 ? 0 : 255)};
            direct_ = !decoded || (pixel_bytes_ == 4 && !layout_.blue_first &&
                                   layout_.filler == PngLayout{}.filler);
        }
        if (!direct_) {
            row_.resize(static_cast<std::size_t>(width));
        }
        if (pixel_bytes_ == 3) {
            four_.resize(static_cast<std::size_t>(width) * 4);
        }
    }
    ~RowConverter() { SDL_FreeFormat(format_); }
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;

    // The layout to ask libpng for.
    PngLayout layout() const { return layout_; }

    // A row of libpng's, in layout(), as the screen's pixels.
    const std::uint8_t* convert(const std::uint8_t* row) {
        if (direct_) {
            return row;
        }
        const int width = static_cast<int>(row_.size());
        const SDL_PixelFormat& f = *format_;
        if (f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0 && f.Rshift == 16 && f.Gshift == 8 &&
            f.Bshift == 0) {
            // Blue's order, X's usual pixels: the same as below, with shifts the compiler knows.
            const Uint32 alpha = f.Amask;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* pixel = row + pixel_bytes_ * x;
                row_[x] = Uint32{pixel[0]} << 16 | Uint32{pixel[1]} << 8 | Uint32{pixel[2]} | alpha;
            }
        } else if (f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0) {
            // Whole bytes in another order: each channel moved to its place.
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* pixel = row + pixel_bytes_ * x;
                row_[x] = Uint32{pixel[0]} << f.Rshift | Uint32{pixel[1]} << f.Gshift |
                          Uint32{pixel[2]} << f.Bshift | f.Amask;
            }
        } else {
            if (pixel_bytes_ == 3) {
                // SDL is handed the same bytes as a row with its filler.
                for (int x = 0; x < width; ++x) {
                    std::memcpy(&four_[4 * static_cast<std::size_t>(x)], row + 3 * x, 3);
                    four_[4 * static_cast<std::size_t>(x) + 3] = PngLayout{}.filler;
                }
                row = four_.data();
            }
            if (SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGBA32, row, width * 4, f.format,
                                  row_.data(), width * 4) != 0) {
                throw sdl_failure("cannot convert the plate to the screen's pixel format");
            }
            for (Uint32& pixel : row_) {
                pixel |= f.Amask;
            }
        }
        return reinterpret_cast<const std::uint8_t*>(row_.data());
    }

  private:
    SDL_PixelFormat* format_;
    std::vector<Uint32> row_;
    std::vector<std::uint8_t> four_;  // a row of three bytes a pixel with its filler, for SDL
    int pixel_bytes_;                 // of the rows given
    PngLayout layout_;
    bool direct_ = false;
};

Failure too_small(const std::filesystem::path& path, int w, int h) {
    return Failure("the plate " + path.string() + " is " + std::to_string(w) + "x" +
                   std::to_string(h) + " pixels; it must be at least 2x2");
}

Failure decode_failure(const std::filesystem::path& path, const PngError& error) {
    return Failure("cannot decode the plate " + path.string() + ": " + error.what());
}

Failure out_of_memory(const std::filesystem::path& path) {
    return Failure("cannot load the plate " + path.string() + ": out of memory");
}

// Where a plate's rows go as they are decoded: told its size first, then given each row in the
// screen's pixel format.
struct RowSink {
    std::function<void(int w, int h)> begin;
    std::function<void(const std::uint8_t* row)> row;
};

// A PNG's rows from libpng in `layout`, a plate too small refused: `begin(w, h)` is told its
// size, then `row` is given each row as it comes.
template <typename Begin, typename Row>
void read_png_rows(const std::filesystem::path& path, WatchedFile& file, Listening& listening,
                   PngLayout layout, const Begin& begin, const Row& row) {
    try {
        PngRows png(file.stream(), layout);
        if (png.width() < CropPath::MIN_SIDE || png.height() < CropPath::MIN_SIDE) {
            throw too_small(path, png.width(), png.height());
        }
        begin(png.width(), png.height());
        png.read(row, [&] { listening.now_and_then(); });
    } catch (const PngError& error) {
        if (listening.stopped()) {
            throw LoadStopped{};  // the file was ended there
        }
        throw decode_failure(path, error);
    }
}

// A PNG, row by row from libpng, each converted as it comes.
void read_png(const std::filesystem::path& path, const PngHeader& header, WatchedFile& file,
              Listening& listening, Uint32 screen_format, const RowSink& sink) {
    RowConverter converter(screen_format, header.w);
    read_png_rows(path, file, listening, converter.layout(), sink.begin,
                  [&](const std::uint8_t* row) { sink.row(converter.convert(row)); });
}

// Any other picture, decoded and converted whole by SDL_image and SDL, then handed on by rows.
void read_other(const std::filesystem::path& path, WatchedFile& file, Listening& listening,
                Uint32 screen_format, const RowSink& sink) {
    LibraryChatter chatter;
    SurfacePtr decoded(IMG_Load_RW(file.stream(), 0));
    const std::string said = chatter.text();
    if (listening.stopped()) {
        throw LoadStopped{};
    }
    if (!decoded) {
        std::string reason = IMG_GetError();
        if (!said.empty()) {
            reason += " (" + said + ")";
        }
        throw Failure("cannot decode the plate " + path.string() + ": " + reason);
    }
    if (decoded->w < CropPath::MIN_SIDE || decoded->h < CropPath::MIN_SIDE) {
        throw too_small(path, decoded->w, decoded->h);
    }
    listening.now_and_then();
    SurfacePtr img(SDL_ConvertSurfaceFormat(decoded.get(), screen_format, 0));
    if (!img) {
        throw sdl_failure("cannot convert the plate to the screen's pixel format");
    }
    decoded.reset();
    // The plate is drawn opaque, whatever alpha the file carried.
    const Uint32 alpha = img->format->Amask;
    const PixelView pixels = view_of(img.get());
    sink.begin(pixels.w, pixels.h);
    for (int y = 0; y < pixels.h; ++y) {
        listening.now_and_then();
        auto* pixel = reinterpret_cast<Uint32*>(pixels.row(y));
        for (int x = 0; x < pixels.w; ++x) {
            pixel[x] |= alpha;
        }
        sink.row(pixels.row(y));
    }
}

// Refuses a screen whose pixels are not 32 bits.
void check_screen_format(Uint32 screen_format) {
    if (SDL_BYTESPERPIXEL(screen_format) != 4) {
        throw Failure(std::string("cannot draw on a screen in pixel format ") +
                      SDL_GetPixelFormatName(screen_format) + ": 32-bit pixels are needed");
    }
}

// Decodes the plate once, handing its rows to `sink` in the screen's format as they come.
void read_plate(const std::filesystem::path& path, Uint32 screen_format,
                const KeepLoading& keep_loading, const RowSink& sink) {
    check_screen_format(screen_format);
    Listening listening(keep_loading);
    WatchedFile file(open_plate_file(path), listening);
    const std::optional<PngHeader> header = read_png_header(file.stream());
    if (header) {
        check_plate_size(path, *header, static_cast<std::uint64_t>(SDL_RWsize(file.stream())));
    }
    try {
        if (header) {
            read_png(path, *header, file, listening, screen_format, sink);
        } else {
            read_other(path, file, listening, screen_format, sink);
        }
    } catch (const std::bad_alloc&) {
        throw out_of_memory(path);
    }
}

// The levels the screens use, with no screen the plate itself alone.
LevelRange wanted_levels(int w, int h, const std::vector<ScreenSize>& screens) {
    if (screens.empty()) {
        return {0, 0};
    }
    LevelRange wanted{std::numeric_limits<int>::max(), 0};
    for (const ScreenSize& screen : screens) {
        const LevelRange range = levels_needed(w, h, screen.w, screen.h);
        wanted.first = std::min(wanted.first, range.first);
        wanted.last = std::max(wanted.last, range.last);
    }
    return wanted;
}

}  // namespace

// Makes a Plate's kept levels from the plate's rows as they come.
class PlateMaker {
  public:
    // `whole`, when given, is the plate already in memory, kept as level 0 if a screen uses it.
    PlateMaker(int w, int h, Uint32 format, const std::vector<ScreenSize>& screens,
               SurfacePtr whole = {})
        : plate_(new Plate(w, h, format)), whole_(std::move(whole)) {
        const LevelRange wanted = wanted_levels(w, h, screens);
        plate_->levels_.resize(wanted.last + 1);
        for (int index = wanted.first; index <= wanted.last; ++index) {
            if (index == 0 && whole_) {
                plate_->levels_[0] = std::move(whole_);
                continue;
            }
            const ScreenSize size = level_size(w, h, index);
            const int pitch = size.w * 4;
            auto& pixels = plate_->made_.emplace_back(
                new std::uint8_t[static_cast<std::size_t>(pitch) * size.h]);
            plate_->levels_[index].reset(SDL_CreateRGBSurfaceWithFormatFrom(
                pixels.get(), size.w, size.h, 32, pitch, format));
            if (!plate_->levels_[index]) {
                throw sdl_failure("cannot make a smaller level of the plate");
            }
        }
        stream_.emplace(w, h, wanted, [this](int index, int y) {
            return view_of(plate_->levels_[index].get()).row(y);
        });
    }

    void add_row(const std::uint8_t* row) { stream_->add_row(row); }

    std::shared_ptr<Plate> finish() {
        stream_.reset();
        whole_.reset();
        // The levels' rows held while they were made were the size of a row or more, and
        // once a decoder's buffers have raised glibc's threshold for giving memory to the system
        // at once, they may lie in its heap under the kept levels: hand that memory back now,
        // or it stays resident for the whole run.
        malloc_trim(0);
        return std::move(plate_);
    }

  private:
    std::shared_ptr<Plate> plate_;
    SurfacePtr whole_;  // the plate in memory, while its rows are read, when not kept
    std::optional<LevelStream> stream_;
};

namespace {

// Memory of its own from the system, for rows held a while: the pages of those already taken can
// be handed back as the load goes on, while the plate's levels take their place.
class HeldRows {
  public:
    HeldRows() = default;
    explicit HeldRows(std::size_t bytes) : size_(bytes) {
        void* memory =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        data_ = static_cast<std::uint8_t*>(memory);
    }
    ~HeldRows() { release(); }
    HeldRows(HeldRows&& other) noexcept { *this = std::move(other); }
    HeldRows& operator=(HeldRows&& other) noexcept {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        given_ = std::exchange(other.given_, 0);
        return *this;
    }

    std::uint8_t* data() const { return data_; }

    // Hands back the whole pages before `offset`, never to be read or written again, a megabyte
    // or more at a time.
    void hand_back_before(std::size_t offset) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t end = offset / page * page;
        if (data_ != nullptr && end >= given_ + (std::size_t{1} << 20)) {
            ::munmap(data_ + given_, end - given_);
            given_ = end;
        }
    }

    void release() {
        if (data_ != nullptr && given_ < size_) {
            ::munmap(data_ + given_, size_ - given_);
        }
        data_ = nullptr;
        size_ = given_ = 0;
    }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t given_ = 0;  // the bytes from the start already handed back
};

}  // namespace

// The rows of a plate read ahead are held as 8-bit red, green and blue without a filler, the
// least memory: the screen's pixels are made of them once its format is known.
constexpr PngLayout HELD_LAYOUT{false, 255, true};

// The decode of a plate read ahead, on its own thread, and the rows it holds in a ring of rows.
struct PlateReadAhead::Reader {
    Reader(std::filesystem::path path, std::size_t whole_up_to, std::size_t large_plate_bytes)
        : path(std::move(path)), whole_up_to(whole_up_to), large_plate_bytes(large_plate_bytes) {
        // The decode takes no signal: one that ends or restarts the saver is for the thread that
        // runs its loop, whose waits it cuts short. The thread starts with every signal blocked,
        // so none can reach it before it would block them itself.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        thread = std::thread([this] { decode(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~Reader() { finish(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Stops the decode, waits for its thread, and lets the rows go.
    void finish() {
        {
            const std::lock_guard<std::mutex> hold(mutex);
            stop = true;
        }
        stopping.store(true);
        changed.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
        ring.release();
    }

    // Waits, asking `listening` at least every hundredth of a second, until `ready` holds.
    template <typename Ready>
    void wait(std::unique_lock<std::mutex>& lock, Listening& listening, Ready ready) {
        while (!changed.wait_for(lock, std::chrono::milliseconds(10), ready)) {
            lock.unlock();
            listening.now_and_then();
            lock.lock();
        }
    }

    std::uint8_t* slot(int y) {
        return ring.data() + row_bytes * static_cast<std::size_t>(y % slots);
    }

    const std::filesystem::path path;
    const std::size_t whole_up_to;
    const std::size_t large_plate_bytes;

    std::mutex mutex;
    std::condition_variable changed;
    // Under the mutex: what the decode found, and how far the rows have come and gone.
    bool sized = false;    // w, h, row_bytes, slots and ring are set
    bool not_png = false;  // the file is another kind of picture, left to the load
    bool ended = false;    // the decode is over, with `failure` when it failed
    std::exception_ptr failure;
    int w = 0;
    int h = 0;
    std::size_t row_bytes = 0;
    int slots = 0;
    HeldRows ring;
    int made = 0;   // rows decoded
    int taken = 0;  // rows the load is done with
    bool stop = false;

    std::atomic<bool> stopping{false};  // `stop`, for the decode to hear between its reads
    const KeepLoading going_on = [this] { return !stopping.load(); };
    std::thread thread;

  private:
    void decode() {
        try {
            Listening listening(going_on);
            WatchedFile file(open_plate_file(path), listening);
            const std::optional<PngHeader> header = read_png_header(file.stream());
            if (!header) {
                const std::lock_guard<std::mutex> hold(mutex);
                not_png = true;
            } else {
                check_plate_size(path, *header,
                                 static_cast<std::uint64_t>(SDL_RWsize(file.stream())));
                decode_png(file, listening);
            }
        } catch (const LoadStopped&) {
        } catch (const std::bad_alloc&) {
            const std::lock_guard<std::mutex> hold(mutex);
            failure = std::make_exception_ptr(out_of_memory(path));
        } catch (...) {
            const std::lock_guard<std::mutex> hold(mutex);
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> hold(mutex);
            ended = true;
        }
        changed.notify_all();
    }

    void decode_png(WatchedFile& file, Listening& listening) {
        const auto sized_up = [&](int width, int height) {
            const std::size_t bytes = static_cast<std::size_t>(width) * HELD_LAYOUT.pixel_bytes();
            const std::size_t plate_bytes = bytes * static_cast<std::size_t>(height);
            const std::size_t held = plate_bytes <= whole_up_to ? plate_bytes : large_plate_bytes;
            const int rows = static_cast<int>(
                std::clamp<std::size_t>(held / bytes, 1, static_cast<std::size_t>(height)));
            HeldRows made_ring(bytes * rows);
            {
                const std::lock_guard<std::mutex> hold(mutex);
                w = width;
                h = height;
                row_bytes = bytes;
                slots = rows;
                ring = std::move(made_ring);
                sized = true;
            }
            changed.notify_all();
        };
        const auto held_row = [&](const std::uint8_t* row) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop || made - taken < slots; });
            if (stop) {
                throw LoadStopped{};
            }
            std::uint8_t* into = slot(made);
            lock.unlock();
            std::memcpy(into, row, row_bytes);
            lock.lock();
            ++made;
            lock.unlock();
            changed.notify_all();
        };
        read_png_rows(path, file, listening, HELD_LAYOUT, sized_up, held_row);
    }
};

PlateReadAhead::PlateReadAhead() {
    if (const std::optional<std::filesystem::path> plate = find_plate()) {
        reader_ = std::make_unique<Reader>(*plate, WHOLE_UP_TO, LARGE_PLATE_BYTES);
    }
}

PlateReadAhead::PlateReadAhead(const std::filesystem::path& path, std::size_t whole_up_to,
                               std::size_t large_plate_bytes)
    : reader_(std::make_unique<Reader>(path, whole_up_to, large_plate_bytes)) {}

PlateReadAhead::~PlateReadAhead() = default;

SharedPlate load_plate_levels(PlateReadAhead& ahead, Uint32 screen_format,
                              const std::vector<ScreenSize>& screens,
                              const KeepLoading& keep_loading) {
    if (!ahead.reader_) {
        throw Failure(PLATE_MISSING, PLATE_MISSING_STATUS);
    }
    PlateReadAhead::Reader& reader = *ahead.reader_;
    if (ahead.taken_) {
        return load_plate_levels(reader.path, screen_format, screens, keep_loading);
    }
    ahead.taken_ = true;
    // However the load ends, the decode ends with it, and its rows go.
    struct Ending {
        PlateReadAhead::Reader& reader;
        ~Ending() { reader.finish(); }
    } ending{reader};
    check_screen_format(screen_format);
    Listening listening(keep_loading);
    std::unique_lock<std::mutex> lock(reader.mutex);
    reader.wait(lock, listening, [&] { return reader.sized || reader.not_png || reader.ended; });
    if (reader.failure) {
        std::rethrow_exception(reader.failure);
    }
    if (reader.not_png) {
        // Another kind of picture, for SDL_image, which needs the screen's format.
        lock.unlock();
        reader.finish();
        return load_plate_levels(reader.path, screen_format, screens, keep_loading);
    }
    if (!reader.sized) {
        throw LoadStopped{};  // only a stop ends the decode before its size without a failure
    }
    try {
        RowConverter converter(screen_format, reader.w, HELD_LAYOUT);
        PlateMaker maker(reader.w, reader.h, screen_format, screens);
        for (int y = 0; y < reader.h; ++y) {
            reader.wait(lock, listening, [&] { return reader.made > y || reader.ended; });
            if (reader.made <= y) {
                // The decode ended before this row: only a failure, or a stop, does that.
                if (reader.failure) {
                    std::rethrow_exception(reader.failure);
                }
                throw LoadStopped{};
            }
            const std::uint8_t* row = reader.slot(y);
            lock.unlock();
            listening.now_and_then();
            maker.add_row(converter.convert(row));
            lock.lock();
            ++reader.taken;
            reader.changed.notify_all();
            if (reader.slots == reader.h) {
                // The whole plate is held, each row once: those taken are done with.
                reader.ring.hand_back_before(reader.row_bytes * reader.taken);
            }
        }
        lock.unlock();
        reader.finish();
        return maker.finish();
    } catch (const std::bad_alloc&) {
        throw out_of_memory(reader.path);
    }
}

std::optional<std::filesystem::path> find_plate_in(const std::filesystem::path& folder) {
    std::filesystem::path candidate = folder / PLATE_FILE;
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) {
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_plate() {
    // The kernel's link names the real executable, with every symlink resolved.
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return find_plate_in(program.parent_path());
}

SurfacePtr load_plate(const std::filesystem::path& path, Uint32 screen_format,
                      const KeepLoading& keep_loading) {
    SurfacePtr plate;
    int y = 0;
    read_plate(path, screen_format, keep_loading,
               {[&](int w, int h) {
                    plate.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, screen_format));
                    if (!plate) {
                        throw sdl_failure("cannot load the plate " + path.string());
                    }
                },
                [&](const std::uint8_t* row) {
                    std::copy(row, row + plate->w * 4, view_of(plate.get()).row(y++));
                }});
    return plate;
}

SharedPlate load_plate_levels(const std::filesystem::path& path, Uint32 screen_format,
                              const std::vector<ScreenSize>& screens,
                              const KeepLoading& keep_loading) {
    std::optional<PlateMaker> maker;
    read_plate(path, screen_format, keep_loading,
               {[&](int w, int h) { maker.emplace(w, h, screen_format, screens); },
                [&](const std::uint8_t* row) { maker->add_row(row); }});
    return maker->finish();
}

SharedPlate load_plate_beside_program(Uint32 screen_format, const std::vector<ScreenSize>& screens,
                                      const KeepLoading& keep_loading) {
    const std::optional<std::filesystem::path> plate = find_plate();
    if (!plate) {
        throw Failure(PLATE_MISSING, PLATE_MISSING_STATUS);
    }
    return load_plate_levels(*plate, screen_format, screens, keep_loading);
}

Plate::Plate(SurfacePtr image, const std::vector<ScreenSize>& screens,
             const KeepLoading& keep_loading)
    : w_(image->w), h_(image->h), format_(image->format->format) {
    const ConstPixelView pixels = view_of(image.get());
    Listening listening(keep_loading);
    PlateMaker maker(w_, h_, format_, screens, std::move(image));
    for (int y = 0; y < pixels.h; ++y) {
        listening.now_and_then();
        maker.add_row(pixels.row(y));
    }
    const std::shared_ptr<Plate> made = maker.finish();
    levels_ = std::move(made->levels_);
    made_ = std::move(made->made_);
}

Plate::Level Plate::level(int wanted) const {
    int chosen = -1;
    for (int index = 0; index < static_cast<int>(levels_.size()); ++index) {
        if (levels_[index] && (index <= wanted || chosen < 0)) {
            chosen = index;
        }
        if (index >= wanted && chosen >= 0) {
            break;
        }
    }
    return {chosen, view_of(levels_[chosen].get())};
}

std::vector<int> Plate::kept() const {
    std::vector<int> indices;
    for (int index = 0; index < static_cast<int>(levels_.size()); ++index) {
        if (levels_[index]) {
            indices.push_back(index);
        }
    }
    return indices;
}

bool Plate::serves(const std::vector<ScreenSize>& screens) const {
    const std::vector<int> indices = kept();
    for (const ScreenSize& screen : screens) {
        if (levels_needed(w_, h_, screen.w, screen.h).first < indices.front()) {
            return false;
        }
    }
    return true;
}

}  // namespace orvalen
