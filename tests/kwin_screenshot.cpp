// Takes a screenshot of KWin's whole workspace through its D-Bus call
// org.kde.KWin.ScreenShot2.CaptureWorkspace and writes it as a binary PPM, for the test scripts.
//   kwin_screenshot FILE.ppm [native]
// KWin gives the workspace in points, scaled down from outputs of a finer scale; with "native" it
// gives it at the finest output's pixels (its "native-resolution" option).
// KWin writes the raw image into a pipe we hand it and answers with its size, stride and format
// (a QImage format: 32 bits a pixel, blue first in memory). KWin must run with
// KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, since this program is not one it knows.
#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sends one call over a private session bus with a pipe's write end among its arguments, drains
// the pipe into memory, then takes the measurements from the answer and converts the rows to RGB
// triples. main drives this: capture_request builds the call and numbers_of unpacks the answer.
// The order matters: the call is flushed and this process's write ends are closed before reading,
// and reading comes before waiting for the answer. The small owning types tie D-Bus handles and
// descriptors to scopes, so early returns release them.
struct ConnectionCloser {
    void operator()(DBusConnection* connection) const {
        // libdbus wants a private connection closed before its last reference is dropped.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
struct PendingUnref {
    void operator()(DBusPendingCall* pending) const { dbus_pending_call_unref(pending); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The error may own its message text, so copying is deleted: two copies would free the same text.
class Error {
  public:
    Error() { dbus_error_init(&error_); }
    ~Error() { dbus_error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &error_; }
    bool is_set() const { return dbus_error_is_set(&error_); }
    const char* text() const { return error_.message; }

  private:
    DBusError error_;
};

// Owns one descriptor, with -1 for none. reset() may be called early and again by the destructor,
// because the first call leaves -1 behind and the number is not closed twice.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// Builds the arguments as a dictionary of options followed by the descriptor. Without native the
// dictionary is still sent, only empty, since the call's signature needs it.
Message capture_request(int write_end, bool native) {
    Message message(dbus_message_new_method_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                 "org.kde.KWin.ScreenShot2", "CaptureWorkspace"));
    DBusMessageIter arguments;
    DBusMessageIter options;
    dbus_message_iter_init_append(message.get(), &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
    if (native) {
        DBusMessageIter entry;
        DBusMessageIter value;
        // libdbus takes the address of a basic value, so a string is passed as a pointer to this
        // pointer.
        const char* key = "native-resolution";
        const dbus_bool_t yes = TRUE;
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &value);
        dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &yes);
        // Containers close from the inside out: variant, entry, then the array.
        dbus_message_iter_close_container(&entry, &value);
        dbus_message_iter_close_container(&options, &entry);
    }
    dbus_message_iter_close_container(&arguments, &options);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &write_end);
    return message;
}

// The unsigned numbers of the answer's a{sv}: width, height, stride, format.
std::map<std::string, std::uint32_t> numbers_of(DBusMessage* reply) {
    std::map<std::string, std::uint32_t> numbers;
    DBusMessageIter arguments;
    DBusMessageIter entries;
    // An answer of another shape gives an empty map, which main then reads as zero sizes and
    // rejects.
    if (!dbus_message_iter_init(reply, &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_ARRAY)
        return numbers;
    dbus_message_iter_recurse(&arguments, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        DBusMessageIter value;
        const char* key = nullptr;
        dbus_message_iter_recurse(&entries, &entry);
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        // Values of other types are skipped; reading one into a 32-bit number would be wrong.
        if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) {
            dbus_uint32_t number = 0;
            dbus_message_iter_get_basic(&value, &number);
            numbers[key] = number;
        }
        dbus_message_iter_next(&entries);
    }
    return numbers;
}

}  // namespace

int main(int argc, char** argv) {
    const bool native = argc == 3 && std::strcmp(argv[2], "native") == 0;
    if (argc != 2 && !native) {
        std::fprintf(stderr, "usage: kwin_screenshot FILE.ppm [native]\n");
        return 2;
    }
    Error error;
    std::unique_ptr<DBusConnection, ConnectionCloser> bus(
        dbus_bus_get_private(DBUS_BUS_SESSION, error.get()));
    if (!bus) {
        std::fprintf(stderr, "kwin_screenshot: no session bus: %s\n", error.text());
        return 1;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("kwin_screenshot: pipe");
        return 1;
    }
    Fd read_end(ends[0]);
    Fd write_end(ends[1]);
    Message request = capture_request(write_end.get(), native);
    DBusPendingCall* pending_call = nullptr;
    // The send can report success and still leave no pending call, as on a closed connection, so
    // both are tested. The timeout is 10 seconds.
    if (!dbus_connection_send_with_reply(bus.get(), request.get(), &pending_call, 10000) ||
        !pending_call) {
        std::fprintf(stderr, "kwin_screenshot: the call was not sent\n");
        return 1;
    }
    std::unique_ptr<DBusPendingCall, PendingUnref> pending(pending_call);
    // Nothing below drives the connection until the pipe has ended, so the call must leave the
    // queue now.
    dbus_connection_flush(bus.get());
    // The message holds its own copy of the descriptor: ours must go, or the pipe never ends.
    write_end.reset();
    request.reset();
    std::vector<unsigned char> image;
    unsigned char chunk[65536];
    // Reading goes first because a pipe holds little: a writer of a large image would stall if
    // nobody drained it.
    for (ssize_t got; (got = read(read_end.get(), chunk, sizeof chunk)) > 0;)
        image.insert(image.end(), chunk, chunk + got);
    dbus_pending_call_block(pending.get());
    Message reply(dbus_pending_call_steal_reply(pending.get()));
    if (!reply || dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
        dbus_set_error_from_message(error.get(), reply.get());
        std::fprintf(stderr, "kwin_screenshot: KWin refused: %s\n",
                     error.is_set() ? error.text() : "no answer");
        return 1;
    }
    auto numbers = numbers_of(reply.get());
    // A missing key reads as 0 here, which the size test below turns into a failure.
    const std::uint32_t width = numbers["width"];
    const std::uint32_t height = numbers["height"];
    const std::uint32_t stride = numbers["stride"];
    // Rows may be padded, so stride may exceed width * 4. For 1920x1080 with stride 7680, at least
    // 8294400 bytes must have come; the product is widened first so it cannot wrap at 32 bits.
    if (width == 0 || height == 0 || stride < width * 4 ||
        image.size() < std::size_t{stride} * height) {
        std::fprintf(stderr, "kwin_screenshot: %ux%u, stride %u, but %zu bytes came\n", width,
                     height, stride, image.size());
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary);
    file << "P6\n" << width << ' ' << height << "\n255\n";
    for (std::uint32_t row = 0; row < height; ++row) {
        // Starting from stride skips any padding at the end of the previous row.
        const unsigned char* pixel = image.data() + std::size_t{row} * stride;
        for (std::uint32_t column = 0; column < width; ++column, pixel += 4) {
            // Bytes 10 20 30 255 in memory become 30 20 10 in the file; the fourth is dropped.
            const char rgb[3] = {static_cast<char>(pixel[2]), static_cast<char>(pixel[1]),
                                 static_cast<char>(pixel[0])};
            file.write(rgb, 3);
        }
    }
    return file ? 0 : 1;
}
