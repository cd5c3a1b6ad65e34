// A plate that loads slowly whatever its size and the machine's speed: preloaded into the
// program (LD_PRELOAD), this waits ORVALEN_SLOW_PLATE_MS milliseconds (default 20) before each
// read of a file named plate.png.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

bool reads_a_plate(std::FILE* stream) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", ::fileno(stream));
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target);
    return length > 0 && std::string_view(target, length).ends_with("/plate.png");
}

}  // namespace

extern "C" size_t fread(void* into, size_t size, size_t count, std::FILE* stream) {
    using Read = size_t (*)(void*, size_t, size_t, std::FILE*);
    static const Read real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "fread"));
    if (reads_a_plate(stream)) {
        const char* wait = std::getenv("ORVALEN_SLOW_PLATE_MS");
        std::this_thread::sleep_for(std::chrono::milliseconds(wait ? std::atoi(wait) : 20));
    }
    return real(into, size, count, stream);
}
