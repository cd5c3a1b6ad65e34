// Starts a program under X and tells how long its first frame took to reach the screen: the
// time until the screen's middle shows neither what was there before nor black.
//   first_frame PROGRAM [WORDS...]       prints "PID SECONDS" and leaves the program running
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace {

unsigned long middle_pixel(Display* display) {
    const Window root = DefaultRootWindow(display);
    const int x = DisplayWidth(display, DefaultScreen(display)) / 2;
    const int y = DisplayHeight(display, DefaultScreen(display)) / 2;
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = image != nullptr ? XGetPixel(image, 0, 0) : 0;
    if (image != nullptr) {
        XDestroyImage(image);
    }
    return pixel;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = argc >= 2 ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr) {
        std::fputs(
            argc < 2 ? "usage: first_frame PROGRAM [WORDS...]\n" : "first_frame: no X display\n",
            stderr);
        return 2;
    }
    const unsigned long before = middle_pixel(display);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "first_frame: cannot start %s\n", argv[1]);
        return 2;
    }
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        const unsigned long now = middle_pixel(display);
        if (now != before && (now & 0xffffff) != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.3f\n", static_cast<int>(pid), seconds);
    XCloseDisplay(display);
    return 0;
}
