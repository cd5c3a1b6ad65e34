// Maps a window over whatever the X display shows, as another program does while the saver runs,
// and says on its standard output each key and button it hears, one word a line.
//   popup_window             an ordinary 640 x 400 window, which a window manager places and
//                            focuses (a dialog, a chat window)
//   popup_window --cover     an override-redirect window over the whole screen (a locker, another
//                            fullscreen program), which no window manager touches
// Once mapped it prints "mapped"; it runs until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool cover = argc > 1 && std::strcmp(argv[1], "--cover") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "popup_window: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.override_redirect = cover ? True : False;
    attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
    const unsigned w = cover ? DisplayWidth(display, screen) : 640;
    const unsigned h = cover ? DisplayHeight(display, screen) : 400;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), cover ? 0 : 100, cover ? 0 : 100, w, h,
                      0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XStoreName(display, window, "popup");
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = 100;
    hints.y = 100;
    hints.width = static_cast<int>(w);
    hints.height = static_cast<int>(h);
    XSetWMNormalHints(display, window, &hints);
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(display, window, &wm);
    XMapRaised(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            std::printf("mapped\n");
        } else if (event.type == KeyPress) {
            std::printf("key\n");
        } else if (event.type == ButtonPress) {
            std::printf("button\n");
        }
        std::fflush(stdout);
    }
}
