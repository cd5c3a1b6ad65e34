#include "layers/plate.hpp"

#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/failure.hpp"
#include "base/library_chatter.hpp"
#include "layers/crop_path.hpp"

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

// Opens the plate for reading. A FIFO, socket or device is refused before it is opened (a FIFO
// would block the saver for ever), and the open itself never blocks, in case one takes the
// file's place meanwhile. A folder opens, and fails to decode as a plate always has.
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

}  // namespace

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

SurfacePtr load_plate(const std::filesystem::path& path, Uint32 screen_format) {
    if (SDL_BYTESPERPIXEL(screen_format) != 4) {
        throw Failure(std::string("cannot draw on a screen in pixel format ") +
                      SDL_GetPixelFormatName(screen_format) + ": 32-bit pixels are needed");
    }
    SDL_RWops* file = open_plate_file(path);
    LibraryChatter chatter;
    SurfacePtr decoded(IMG_Load_RW(file, 1));
    const std::string said = chatter.text();
    if (!decoded) {
        std::string reason = IMG_GetError();
        if (!said.empty()) {
            reason += " (" + said + ")";
        }
        throw Failure("cannot decode the plate " + path.string() + ": " + reason);
    }
    if (decoded->w < CropPath::MIN_SIDE || decoded->h < CropPath::MIN_SIDE) {
        throw Failure("the plate " + path.string() + " is " + std::to_string(decoded->w) + "x" +
                      std::to_string(decoded->h) + " pixels; it must be at least 2x2");
    }
    SurfacePtr img(SDL_ConvertSurfaceFormat(decoded.get(), screen_format, 0));
    if (!img) {
        throw sdl_failure("cannot convert the plate to the screen's pixel format");
    }
    // The plate is drawn opaque, whatever alpha the file carried.
    const Uint32 alpha = img->format->Amask;
    if (alpha != 0) {
        const PixelView pixels = view_of(img.get());
        for (int y = 0; y < pixels.h; ++y) {
            auto* pixel = reinterpret_cast<Uint32*>(pixels.row(y));
            for (int x = 0; x < img->w; ++x) {
                pixel[x] |= alpha;
            }
        }
    }
    return img;
}

SharedPlate load_plate_beside_program(Uint32 screen_format,
                                      const std::vector<ScreenSize>& screens) {
    const std::optional<std::filesystem::path> plate = find_plate();
    if (!plate) {
        throw Failure(PLATE_MISSING, PLATE_MISSING_STATUS);
    }
    return share_plate(load_plate(*plate, screen_format), screens);
}

Plate::Plate(SurfacePtr image, const std::vector<ScreenSize>& screens)
    : w_(image->w), h_(image->h), format_(image->format->format) {
    // The union of the screens' ranges; with no screen, the plate itself alone.
    LevelRange wanted{std::numeric_limits<int>::max(), 0};
    for (const ScreenSize& screen : screens) {
        const LevelRange range = levels_needed(w_, h_, screen.w, screen.h);
        wanted.first = std::min(wanted.first, range.first);
        wanted.last = std::max(wanted.last, range.last);
    }
    // Each level is made from the one above, which is let go once no screen needs it.
    levels_.resize(wanted.last + 1);
    levels_[0] = std::move(image);
    for (int index = 1; index <= wanted.last; ++index) {
        const SDL_Surface* above = levels_[index - 1].get();
        SurfacePtr level(
            SDL_CreateRGBSurfaceWithFormat(0, above->w / 2, above->h / 2, 32, format_));
        if (!level) {
            throw sdl_failure("cannot make a smaller level of the plate");
        }
        halve(view_of(levels_[index - 1].get()), view_of(level.get()));
        levels_[index] = std::move(level);
        if (index - 1 < wanted.first) {
            levels_[index - 1].reset();
        }
    }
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

}  // namespace orvalen
