#include "shell/png_file.hpp"

#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/sdl.hpp"

namespace orvalen {
namespace {

// An SDL stream that appends to a byte vector.
struct RWDeleter {
    void operator()(SDL_RWops* stream) const { SDL_FreeRW(stream); }
};

std::unique_ptr<SDL_RWops, RWDeleter> vector_stream(std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<SDL_RWops, RWDeleter> stream(SDL_AllocRW());
    if (!stream) {
        throw sdl_failure("cannot make a stream for the PNG");
    }
    stream->hidden.unknown.data1 = &bytes;
    stream->size = [](SDL_RWops* self) -> Sint64 {
        return static_cast<Sint64>(
            static_cast<std::vector<std::uint8_t>*>(self->hidden.unknown.data1)->size());
    };
    stream->seek = [](SDL_RWops* self, Sint64, int whence) -> Sint64 {
        // Only the current position is ever asked for; the stream only appends.
        auto* out = static_cast<std::vector<std::uint8_t>*>(self->hidden.unknown.data1);
        return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? static_cast<Sint64>(out->size())
                                                              : -1;
    };
    stream->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    stream->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
        auto* out = static_cast<std::vector<std::uint8_t>*>(self->hidden.unknown.data1);
        const auto* first = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), first, first + size * count);
        return count;
    };
    stream->close = [](SDL_RWops*) -> int { return 0; };
    stream->type = SDL_RWOPS_UNKNOWN;
    return stream;
}

Failure file_failure(const std::string& what, const std::filesystem::path& path) {
    return Failure("cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

// Closes the descriptor and removes the temporary file unless it was renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            throw file_failure("create", path_);
        }
    }
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write_all(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                throw file_failure("write", path_);
            }
            done += static_cast<std::size_t>(written);
        }
        if (::fsync(fd_) != 0) {
            throw file_failure("write", path_);
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw file_failure("write", path_);
        }
    }

    void rename_to(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            throw file_failure("replace", target);
        }
        kept_ = true;
    }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

void write_png(SDL_Surface* surface, const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(surface->w) * surface->h);
    {
        auto stream = vector_stream(bytes);
        if (IMG_SavePNG_RW(surface, stream.get(), 0) != 0) {
            throw Failure("cannot encode " + path.string() + " as PNG: " + IMG_GetError());
        }
    }
    // Hidden, in the same folder (so the rename stays on one file system), and this process's own.
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".tmp-";
    hidden += std::to_string(::getpid());
    std::filesystem::path temporary = path;
    temporary.replace_filename(hidden);
    TemporaryFile file(temporary);
    file.write_all(bytes);
    file.rename_to(path);
}

}  // namespace orvalen
