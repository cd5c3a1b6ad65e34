#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "shell/ending.hpp"

struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;

namespace orvalen {

// The user's input on every seat the compositor offers, as the ending rules take it: keys and
// buttons pressed, turns of the wheel, and the pointer's position on the desktop (the surface's
// own coordinates plus where the surface lies, so a move from one output's surface to another's
// is one move). A keyboard or pointer that a seat gains later is heard as well; the pointer's
// cursor is hidden over the saver's surfaces.
class WaylandSeats {
  public:
    WaylandSeats() = default;
    ~WaylandSeats();
    WaylandSeats(const WaylandSeats&) = delete;
    WaylandSeats& operator=(const WaylandSeats&) = delete;

    // A seat global bound (at `version`), and one gone.
    void add(std::uint32_t name, wl_seat* seat, std::uint32_t version);
    void remove(std::uint32_t name);

    // Where a surface's corner lies on the desktop, in points; forgotten as it goes.
    void place(wl_surface* surface, PointerPosition corner);
    void forget(wl_surface* surface);

    // What was heard and not yet taken, in order; the saver's own (a window asked to close) is
    // added here too.
    std::vector<Input>& heard() { return heard_; }
    void hear(const Input& input) { heard_.push_back(input); }
    // The pointer's last position on the desktop, once it was over a surface.
    std::optional<PointerPosition> pointer() const { return pointer_; }

  private:
    struct Seat;
    void point(const Seat& seat, int x, int y);
    PointerPosition corner_of(wl_surface* surface) const;

    static void on_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void on_name(void* data, wl_seat* seat, const char* name);

    struct Seat {
        WaylandSeats* owner = nullptr;
        std::uint32_t name = 0;
        std::uint32_t version = 0;
        wl_seat* seat = nullptr;
        wl_keyboard* keyboard = nullptr;
        wl_pointer* pointer = nullptr;
        PointerPosition corner;  // of the surface the pointer is over
        ~Seat();
    };
    std::vector<std::unique_ptr<Seat>> seats_;
    std::vector<std::pair<wl_surface*, PointerPosition>> corners_;
    std::vector<Input> heard_;
    std::optional<PointerPosition> pointer_;

    friend struct SeatEvents;
};

}  // namespace orvalen
