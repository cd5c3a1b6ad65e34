#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <vector>

#include "layers/levels.hpp"
#include "layers/plate.hpp"
#include "shell/ending.hpp"

namespace orvalen {

class SaverSignals;

// The saver's windows on one window system, as the frame loop sees them: what they need of the
// plate, what the user did, and a frame drawn and shown in each. The loop never asks which system
// it draws on: X's windows (SDL with Xlib) and Wayland's (libwayland, shared memory) both take
// this shape.
class SaverDesktop {
  public:
    virtual ~SaverDesktop() = default;

    // Whether the user's keys, buttons and pointer are the saver's to hear (not in a daemon's
    // window).
    virtual bool reads_input() const = 0;
    // The format frames are drawn in, which the plate is loaded for.
    virtual Uint32 format() const = 0;
    // The sizes of every view in pixels (as the next draw makes them), and of those the windows
    // may grow to, which the plate keeps its levels for.
    virtual std::vector<ScreenSize> view_sizes() const = 0;
    // Builds a scene for each view over the plate, which is in format().
    virtual void build_views(const SharedPlate& plate) = 0;

    // While the plate loads (no pass runs): whether the display has told, without waiting, of
    // input that ends the saver at once (ends_at_once). What is heard stays for the next
    // take_input. It is asked from within the decoder, which no exception may cross: a failure
    // met here (the display lost) answers true, and is kept for throw_kept_failure.
    virtual bool heard_ending() = 0;
    // Throws the failure heard_ending kept, if any: called once the load has stopped.
    virtual void throw_kept_failure() = 0;
    // Asks where the pointer is on the desktop, for as long as the returned function lives.
    virtual std::function<std::optional<PointerPosition>()> watch_pointer() = 0;

    // Waits, once the frame clock let the pass start, until a window can show a frame, or at
    // most a moment (a signal or the user is heard meanwhile).
    virtual void wait_for_frames(const SaverSignals& signals) = 0;
    // Hands what the user did since the last pass to `apply`, and looks at everything else
    // heard (a window's size, its pixels lost, its end). A window system's refusal is a Failure.
    virtual void take_input(const std::function<void(const Input&)>& apply) = 0;
    // True once a window is gone (a daemon took its own away), and nothing more may be drawn.
    virtual bool gone() const = 0;
    // Follows the desktop when its monitors or outputs changed: views of their own for each,
    // over the same plate, so the motion goes on where it was.
    virtual void follow_layout(const SharedPlate& plate) = 0;
    // Draws the frame of time t in every window that can show one, and shows what changed.
    virtual void draw(double t) = 0;
};

}  // namespace orvalen
