#include "layers/plate_file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/failure.hpp"

namespace orvalen {
namespace {

// What a file-system entry is, when it is neither a file nor a folder.
const char* not_a_file(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return S_ISREG(mode) || S_ISDIR(mode) ? nullptr : "not a file";
}

Failure not_a_file_failure(const std::filesystem::path& path, const char* kind) {
    return Failure("the plate " + path.string() + " is " + kind + ", not a file");
}

// The memory a program may have here: the machine's, or less under an address-space limit.
std::uint64_t memory_here() {
    std::uint64_t bytes = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                          static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        bytes = std::min<std::uint64_t>(bytes, limit.rlim_cur);
    }
    return bytes;
}

// At most two images of the plate's size, of 4 bytes a pixel, are in memory at once: an
// interlaced PNG held whole while its passes come beside the plate itself kept as a level, or
// another format decoded whole, then converted.
constexpr std::uint64_t LOADING_BYTES_PER_PIXEL = 8;
// Deflate, which holds a PNG's pixels, gives at most 1032 bytes for each byte it reads.
constexpr std::uint64_t DEFLATE_MOST_PER_BYTE = 1032;

}  // namespace

SDL_RWops* open_plate_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (const char* kind = not_a_file(info.st_mode)) {
            throw not_a_file_failure(path, kind);
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw Failure("cannot open the plate " + path.string() + ": " + std::strerror(errno));
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const bool folder = S_ISDIR(info.st_mode);
        const char* kind = not_a_file(info.st_mode);
        ::close(fd);
        if (folder) {
            throw Failure("cannot decode the plate " + path.string() + ": " +
                          std::strerror(EISDIR));
        }
        if (kind != nullptr) {
            throw not_a_file_failure(path, kind);
        }
        throw Failure("cannot open the plate " + path.string() + ": " + std::strerror(error));
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        ::close(fd);
        throw Failure("cannot open the plate " + path.string() + ": " + std::strerror(errno));
    }
    SDL_RWops* file = SDL_RWFromFP(stream, SDL_TRUE);
    if (file == nullptr) {
        std::fclose(stream);
        throw sdl_failure("cannot open the plate " + path.string());
    }
    return file;
}

std::optional<PngHeader> read_png_header(SDL_RWops* file) {
    static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint8_t bytes[26] = {};
    const bool read = SDL_RWread(file, bytes, 1, sizeof bytes) == sizeof bytes;
    SDL_RWseek(file, 0, RW_SEEK_SET);
    if (!read || std::memcmp(bytes, SIGNATURE, sizeof SIGNATURE) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return std::nullopt;  // not a PNG the header check knows: the decoder says what it is
    }
    const auto be32 = [&](int at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    int channels = 1;  // grey, or a palette's index
    switch (bytes[25]) {
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            break;
    }
    return PngHeader{be32(16), be32(20), channels * bytes[24]};
}

void check_plate_size(const std::filesystem::path& path, const PngHeader& header,
                      std::uint64_t file_bytes) {
    const std::uint64_t pixels = std::uint64_t{header.w} * header.h;
    const std::string size = std::to_string(header.w) + "x" + std::to_string(header.h);
    if (header.w == 0 || header.h == 0) {
        return;  // no pixels at all: the decoder refuses it
    }
    // Compared per row: the whole image's bytes could overflow 64 bits.
    const std::uint64_t row_bytes = (std::uint64_t{header.w} * header.bits_per_pixel + 7) / 8;
    if (row_bytes > DEFLATE_MOST_PER_BYTE * file_bytes / header.h) {
        throw Failure("cannot decode the plate " + path.string() + ": its " + size +
                      " pixels need more data than its " + std::to_string(file_bytes) +
                      " bytes can hold");
    }
    const std::uint64_t most = memory_here() / LOADING_BYTES_PER_PIXEL;
    if (pixels > most) {
        throw Failure("the plate " + path.string() + " is " + size +
                      " pixels, more than fit in memory here (at most " + std::to_string(most) +
                      " pixels)");
    }
}

WatchedFile::WatchedFile(SDL_RWops* file, Listening& listening)
    : file_(file), listening_(listening), stream_(SDL_AllocRW()) {
    if (stream_ == nullptr) {
        SDL_RWclose(file_);
        throw sdl_failure("cannot read the plate");
    }
    stream_->hidden.unknown.data1 = this;
    stream_->size = [](SDL_RWops* stream) { return SDL_RWsize(self(stream)->file_); };
    stream_->seek = [](SDL_RWops* stream, Sint64 offset, int whence) {
        return SDL_RWseek(self(stream)->file_, offset, whence);
    };
    stream_->read = [](SDL_RWops* stream, void* into, size_t size, size_t count) {
        WatchedFile* watched = self(stream);
        return watched->listening_.go_on() ? SDL_RWread(watched->file_, into, size, count) : 0;
    };
    stream_->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    stream_->close = [](SDL_RWops*) { return 0; };
    stream_->type = SDL_RWOPS_UNKNOWN;
}

WatchedFile::~WatchedFile() {
    SDL_FreeRW(stream_);
    SDL_RWclose(file_);
}

}  // namespace orvalen
