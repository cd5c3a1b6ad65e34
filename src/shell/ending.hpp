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

    // The pointer was at `before` when the plate began to load and is at `after` once it is
    // loaded: a user who moved it meanwhile wants the saver gone, though no pass could see it.
    void apply_load(PointerPosition before, PointerPosition after);
};

}  // namespace orvalen
