// Reads and writes made slow whatever the machine's speed, so a test can act while they last,
// and an encoder that fails as it does when memory runs out. Preloaded into the program
// (LD_PRELOAD):
//   ORVALEN_SLOW_PLATE_MS   milliseconds to wait before each read of a file named plate.png
//                           (default 0), so a plate loads for seconds;
//   ORVALEN_SLOW_WRITE_MS   milliseconds to wait before each write to a frame's temporary file
//                           (".NAME.tmp-PID"; default 0), so a signal lands while it is written;
//   ORVALEN_ENCODER         "fails": the PNG encoder reports a failure (out of memory);
//                           "writes nothing": it reports success having written nothing, as
//                           SDL_image does when its own conversion of the pixels fails.
#include <SDL_image.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

// The name of the file behind a descriptor, or nothing.
std::string_view name_of(int fd, char (&target)[4096]) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target);
    return length > 0 ? std::string_view(target, length) : std::string_view();
}

// Waits the milliseconds the variable names, if any.
void wait_for(const char* variable) {
    if (const char* value = std::getenv(variable)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value)));
    }
}

}  // namespace

extern "C" size_t fread(void* into, size_t size, size_t count, std::FILE* stream) {
    using Read = size_t (*)(void*, size_t, size_t, std::FILE*);
    static const Read real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "fread"));
    char target[4096];
    if (name_of(::fileno(stream), target).ends_with("/plate.png")) {
        wait_for("ORVALEN_SLOW_PLATE_MS");
    }
    return real(into, size, count, stream);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    char target[4096];
    if (name_of(fd, target).find(".tmp-") != std::string_view::npos) {
        wait_for("ORVALEN_SLOW_WRITE_MS");
    }
    return real(fd, bytes, count);
}

extern "C" int IMG_SavePNG_RW(SDL_Surface* surface, SDL_RWops* stream, int close) {
    using Save = int (*)(SDL_Surface*, SDL_RWops*, int);
    static const Save real = reinterpret_cast<Save>(::dlsym(RTLD_NEXT, "IMG_SavePNG_RW"));
    const char* encoder = std::getenv("ORVALEN_ENCODER");
    if (encoder != nullptr && std::strcmp(encoder, "fails") == 0) {
        return SDL_SetError("Out of memory");
    }
    if (encoder != nullptr && std::strcmp(encoder, "writes nothing") == 0) {
        return 0;
    }
    return real(surface, stream, close);
}
