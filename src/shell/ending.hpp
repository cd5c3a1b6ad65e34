#pragma once

#include <optional>
#include <vector>

#include "base/pixels.hpp"

namespace orvalen {

// The kinds of input the saver reacts to; everything else is `other`. `screen` is no user's: the
// screen changed, and the server may have moved the pointer into what it shows now.
enum class InputKind { key, button, motion, quit, screen, other };

struct Input {
    InputKind kind = InputKind::other;
    int x = 0;  // pointer position, for motion
    int y = 0;
    std::vector<PixelRect> shown{};  // for screen: what the outputs show now, on the desktop
};

struct PointerPosition {
    int x = 0;
    int y = 0;
    bool operator==(const PointerPosition&) const = default;
};

// Where the X server puts a pointer at `at` once the screen shows only `shown`: where it was when
// that lies on one of them, else the nearest point of the nearest one (the first of those as
// near). With nothing shown, where it was.
PointerPosition where_screen_puts(PointerPosition at, const std::vector<PixelRect>& shown);

// Whether the input ends the saver whenever it comes, even while the plate loads and no pass
// runs: a key, a button (a turn of the wheel among them) or a quit request.
bool ends_at_once(const Input& input);

// When the saver ends: any key, any button, a quit request, or the pointer moving more than
// MOTION_SLACK pixels on either axis from a reference position. The reference is the first
// motion seen once t exceeds ARMING_SECONDS, so the jitter of a window appearing under the
// pointer is never taken for a user. When the screen changes, the reference goes where the
// server puts the pointer, so its move is not taken for a user either, while a move after it is.
struct EndingState {
    static constexpr double ARMING_SECONDS = 0.6;
    static constexpr int MOTION_SLACK = 6;

    std::optional<PointerPosition> mouse0;
    bool running = true;

    // Applies one input taken in a pass whose time is t.
    void apply(const Input& input, double t);

    // A load of the plate longer than this leaves the user looking at a blank screen that no
    // pass can hear; shorter ones are the saver's start, where motion is ignored as ever.
    static constexpr double SLOW_LOAD_SECONDS = 1.5;

    // The pointer was at `before` when the plate began to load and is at `after` once it is
    // loaded, `seconds` later: a user who moved it during a slow load wants the saver gone.
    void apply_load(PointerPosition before, PointerPosition after, double seconds);
};

}  // namespace orvalen
