#include "shell/png_file.hpp"

#include <SDL_image.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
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
        try {
            out->insert(out->end(), first, first + size * count);
        } catch (const std::bad_alloc&) {
            return 0;  // a short write: the encoder fails, and no exception crosses C code
        }
        return count;
    };
    stream->close = [](SDL_RWops*) -> int { return 0; };
    stream->type = SDL_RWOPS_UNKNOWN;
    return stream;
}

// The temporary file being written, for the signal handler: its folder's descriptor and its
// name there, a few dozen bytes whatever the folder's path, since a handler may only read memory
// and call async-signal-safe functions such as unlinkat. There is one per process, as there is
// one handler for each signal.
char writing_name[NAME_MAX + 1];
volatile std::sig_atomic_t writing_folder = -1;  // while a file is being written

void remove_and_end(int signal) {
    const int folder = writing_folder;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (folder >= 0) {
        ::unlinkat(folder, writing_name, 0);
    }
    // As the first process of a container the signal's default action is to be ignored.
    if (::getpid() == 1) {
        ::_exit(128 + signal);
    }
    // The handler was installed to run once (SA_RESETHAND): the signal now ends the process.
    ::raise(signal);
}

Failure file_failure(const std::string& what, const std::filesystem::path& path) {
    return Failure("cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

// A temporary file in a folder, written and renamed to its name there; removed unless it was
// renamed into place. The folder is held open, so every step names the file by its name in it.
class TemporaryFile {
  public:
    TemporaryFile(const std::filesystem::path& folder, std::string name)
        : path_(folder / name), name_(std::move(name)) {
        folder_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            throw file_failure("create", path_);
        }
        if (name_.size() < sizeof writing_name) {
            std::copy(name_.begin(), name_.end(), writing_name);
            writing_name[name_.size()] = '\0';
            std::atomic_signal_fence(std::memory_order_seq_cst);
            writing_folder = folder_;
        }
        fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            release();
            errno = error;
            throw file_failure("create", path_);
        }
    }
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_ && folder_ >= 0) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
        release();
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

    // Renames the file to `target`, a name in the same folder.
    void rename_to(const std::filesystem::path& target) {
        if (::renameat(folder_, name_.c_str(), folder_, target.filename().c_str()) != 0) {
            throw file_failure("replace", target);
        }
        kept_ = true;
        writing_folder = -1;
    }

  private:
    // The handler no longer looks at this file; the folder is let go.
    void release() {
        writing_folder = -1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (folder_ >= 0) {
            ::close(folder_);
            folder_ = -1;
        }
    }

    std::filesystem::path path_;
    std::string name_;
    int folder_ = -1;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

std::vector<std::uint8_t> encode_png(SDL_Surface* surface, const std::filesystem::path& path) {
    const std::string what = "cannot encode " + path.string() + " as PNG: ";
    std::vector<std::uint8_t> bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(surface->w) * surface->h);
        auto stream = vector_stream(bytes);
        SDL_ClearError();
        if (IMG_SavePNG_RW(surface, stream.get(), 0) != 0) {
            throw Failure(what + IMG_GetError());
        }
    } catch (const std::bad_alloc&) {
        throw Failure(what + "out of memory");
    }
    // The encoder can report success having written nothing, when its own conversion of the
    // pixels fails (out of memory); SDL may still know why.
    if (!is_whole_png(bytes)) {
        const std::string reason = SDL_GetError();
        throw Failure(what + (reason.empty() ? "the encoder wrote no whole PNG" : reason));
    }
    return bytes;
}

bool is_whole_png(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1a, '\n'};
    // An empty IEND chunk: length 0, its type, and its CRC.
    static constexpr std::array<std::uint8_t, 12> END = {0,   0,   0,    0,    'I',  'E',
                                                         'N', 'D', 0xae, 0x42, 0x60, 0x82};
    return bytes.size() >= SIGNATURE.size() + END.size() &&
           std::equal(SIGNATURE.begin(), SIGNATURE.end(), bytes.begin()) &&
           std::equal(END.begin(), END.end(), bytes.end() - END.size());
}

void write_whole_png(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path) {
    // Only a whole PNG may replace a frame.
    if (!is_whole_png(bytes)) {
        throw Failure("cannot write " + path.string() + ": " + std::to_string(bytes.size()) +
                      " bytes that are not a whole PNG");
    }
    // Hidden, in the same folder (so the rename stays on one file system), and this process's own.
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".tmp-";
    hidden += std::to_string(::getpid());
    TemporaryFile file(path.parent_path(), hidden);
    file.write_all(bytes);
    file.rename_to(path);
}

void write_png(SDL_Surface* surface, const std::filesystem::path& path) {
    write_whole_png(encode_png(surface, path), path);
}

InterruptCleanup::InterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
        sigaction(SIGNALS[i], &action, &previous_[i]);
    }
}

InterruptCleanup::~InterruptCleanup() {
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
        sigaction(SIGNALS[i], &previous_[i], nullptr);
    }
}

}  // namespace orvalen
