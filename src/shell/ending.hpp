#pragma once

#include <optional>

namespace orvalen {

// The kinds of input the saver reacts to; everything else is `other`.
enum class InputKind { key, button, motion, quit, other };

struct Input {
    InputKind kind = InputKind::other;
    int x = 0;  // pointer position, for motion
    int y = 0;
};

struct PointerPosition {
    int x = 0;
    int y = 0;
    bool operator==(const PointerPosition&) const = default;
};

// When the saver ends: any key, any button, a quit request, or the pointer moving more than
// MOTION_SLACK pixels on either axis from a reference position. The reference is the first
// motion seen once t exceeds ARMING_SECONDS, so the jitter of a window appearing under the
// pointer is never taken for a user.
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
