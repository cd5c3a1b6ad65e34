#include "shell/wayland/native_choice.hpp"

#include <string_view>

namespace orvalen {
namespace {

bool set(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

bool wants_native_wayland(const char* wayland_display, const char* wayland_socket,
                          const char* video_driver, const char* handed_window) {
    if (set(handed_window)) {
        return false;
    }
    // SDL takes a list of drivers to try in turn: the first is the one the user wants. Asked for
    // by name, Wayland is spoken even with no compositor named (libwayland then tries
    // "wayland-0", as SDL would).
    const std::string_view drivers = set(video_driver) ? video_driver : "";
    const std::string_view first = drivers.substr(0, drivers.find(','));
    if (first == "wayland") {
        return true;
    }
    return first.empty() && (set(wayland_display) || set(wayland_socket));
}

}  // namespace orvalen
