/*
 * Turns what the compositor's seats report into a list of inputs and the pointer's last position
 * on the desktop. A seat added here gets a Seat on the heap, whose address the listeners carry;
 * its capabilities decide which devices it has, and their events go through the owner to hear and
 * point. Pointer positions arrive relative to a surface and are shifted by the corner stored for
 * it, so place has to come before the pointer enters. The list only grows here; whoever reads
 * heard() has to empty it.
 */
#include "shell/wayland/wayland_seat.hpp"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

namespace orvalen {

// The listeners of a seat's devices: each event handed on to the seat it came from.
struct SeatEvents {
    using Seat = WaylandSeats::Seat;

    // The descriptor is the client's to close once it arrives, so ignoring it would leak one with
    // every keymap event.
    static void keymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) {
        // Any key ends the saver, so which key it is does not matter: the map goes unread.
        ::close(fd);
    }
    // libwayland aborts when an event meets a null listener entry, so events of no interest still
    // get an empty handler. Keys already down on entry come in the array and are not counted as
    // presses.
    static void key_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void key_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t state) {
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            static_cast<Seat*>(data)->owner->hear({InputKind::key});
        }
    }
    static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t, std::uint32_t) {}
    static void repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    static void pointer_enter(void* data, wl_pointer* pointer, std::uint32_t serial,
                              wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        auto* seat = static_cast<Seat*>(data);
        // No cursor over the saver.
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
        // Kept for the motion events that follow, which do not name their surface; it has to be
        // set before point adds it.
        seat->corner = seat->owner->corner_of(surface);
        seat->owner->point(*seat, wl_fixed_to_int(x), wl_fixed_to_int(y));
    }
    static void pointer_leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
    static void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* seat = static_cast<Seat*>(data);
        seat->owner->point(*seat, wl_fixed_to_int(x), wl_fixed_to_int(y));
    }
    static void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t state) {
        if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
            static_cast<Seat*>(data)->owner->hear({InputKind::button});
        }
    }
    static void axis(void* data, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {
        // A turn of the wheel counts as a button, as X reports it.
        static_cast<Seat*>(data)->owner->hear({InputKind::button});
    }
    static void frame(void*, wl_pointer*) {}
    static void axis_source(void*, wl_pointer*, std::uint32_t) {}
    static void axis_stop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void axis_discrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static void axis_value120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

    // libwayland keeps the address of a listener, not a copy, so the table has to outlive the
    // devices and is static.
    static constexpr wl_keyboard_listener keyboard = {
        .keymap = keymap,
        .enter = key_enter,
        .leave = key_leave,
        .key = key,
        .modifiers = modifiers,
        .repeat_info = repeat_info,
    };
    // Value-initialised, then the events it handles: libwayland 1.23 gave wl_pointer an event of
    // version 9, which the version of wl_seat bound here never sends.
    static constexpr wl_pointer_listener pointer = [] {
        wl_pointer_listener listener{};
        listener.enter = pointer_enter;
        listener.leave = pointer_leave;
        listener.motion = motion;
        listener.button = button;
        listener.axis = axis;
        listener.frame = frame;
        listener.axis_source = axis_source;
        listener.axis_stop = axis_stop;
        listener.axis_discrete = axis_discrete;
        listener.axis_value120 = axis_value120;
        return listener;
    }();
};

namespace {

// The seat's version: wl_seat.release came with 5, as did the pointer's and keyboard's.
constexpr std::uint32_t RELEASE_VERSION = 5;

// Setting the caller's pointer to null makes a second call do nothing and lets on_capabilities get
// a new device later. Below version 5 there is no release request to send, so just the client's
// object is destroyed.
void release(wl_keyboard*& keyboard, std::uint32_t version) {
    if (keyboard != nullptr) {
        version >= RELEASE_VERSION ? wl_keyboard_release(keyboard) : wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
    }
}

void release(wl_pointer*& pointer, std::uint32_t version) {
    if (pointer != nullptr) {
        version >= RELEASE_VERSION ? wl_pointer_release(pointer) : wl_pointer_destroy(pointer);
        pointer = nullptr;
    }
}

}  // namespace

WaylandSeats::Seat::~Seat() {
    release(keyboard, version);
    release(pointer, version);
    version >= RELEASE_VERSION ? wl_seat_release(seat) : wl_seat_destroy(seat);
}

WaylandSeats::~WaylandSeats() = default;

void WaylandSeats::add(std::uint32_t name, wl_seat* seat, std::uint32_t version) {
    auto entry = std::make_unique<Seat>();
    entry->owner = this;
    entry->name = name;
    entry->version = version;
    entry->seat = seat;
    static const wl_seat_listener listener = {
        .capabilities = on_capabilities,
        .name = on_name,
    };
    // The listener gets the entry's heap address, which stays the same when the entry is moved
    // into seats_ and when seats_ grows.
    wl_seat_add_listener(seat, &listener, entry.get());
    seats_.push_back(std::move(entry));
}

void WaylandSeats::remove(std::uint32_t name) {
    std::erase_if(seats_, [&](const std::unique_ptr<Seat>& seat) { return seat->name == name; });
}

void WaylandSeats::on_capabilities(void* data, wl_seat* wl, std::uint32_t capabilities) {
    auto* seat = static_cast<Seat*>(data);
    // The event carries the whole set, not a change. With pointer as 1 and keyboard as 2, going
    // from 3 to 1 releases the keyboard and leaves the existing pointer alone.
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && seat->keyboard == nullptr) {
        seat->keyboard = wl_seat_get_keyboard(wl);
        wl_keyboard_add_listener(seat->keyboard, &SeatEvents::keyboard, seat);
    } else if (!keyboard) {
        release(seat->keyboard, seat->version);
    }
    if (pointer && seat->pointer == nullptr) {
        seat->pointer = wl_seat_get_pointer(wl);
        wl_pointer_add_listener(seat->pointer, &SeatEvents::pointer, seat);
    } else if (!pointer) {
        release(seat->pointer, seat->version);
    }
}

void WaylandSeats::on_name(void*, wl_seat*, const char*) {}

void WaylandSeats::place(wl_surface* surface, PointerPosition corner) {
    // Removing the old entry first keeps one corner for each surface. A pointer already over the
    // surface goes on with the corner it got on entering.
    forget(surface);
    corners_.emplace_back(surface, corner);
}

void WaylandSeats::forget(wl_surface* surface) {
    std::erase_if(corners_, [&](const auto& entry) { return entry.first == surface; });
}

PointerPosition WaylandSeats::corner_of(wl_surface* surface) const {
    for (const auto& [known, corner] : corners_) {
        if (known == surface) {
            return corner;
        }
    }
    // A surface that was not placed, or is already forgotten, gets the default corner.
    return {};
}

void WaylandSeats::point(const Seat& seat, int x, int y) {
    // With the corner at (1920, 0), the point (10, 20) on the surface is (1930, 20) on the
    // desktop. The seats share pointer_, so the last one to move sets it.
    const PointerPosition at{seat.corner.x + x, seat.corner.y + y};
    pointer_ = at;
    hear({InputKind::motion, at.x, at.y});
}

}  // namespace orvalen
