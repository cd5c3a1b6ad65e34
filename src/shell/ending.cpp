#include "shell/ending.hpp"

#include <cstdlib>

namespace orvalen {

namespace {

bool beyond_slack(PointerPosition a, PointerPosition b) {
    return std::abs(static_cast<long long>(a.x) - b.x) > EndingState::MOTION_SLACK ||
           std::abs(static_cast<long long>(a.y) - b.y) > EndingState::MOTION_SLACK;
}

}  // namespace

void EndingState::apply_load(PointerPosition before, PointerPosition after, double seconds) {
    if (seconds > SLOW_LOAD_SECONDS && beyond_slack(before, after)) {
        running = false;
    }
}

void EndingState::apply(const Input& input, double t) {
    switch (input.kind) {
        case InputKind::key:
        case InputKind::button:
        case InputKind::quit:
            running = false;
            break;
        case InputKind::motion:
            if (!mouse0) {
                if (t > ARMING_SECONDS) {
                    mouse0 = PointerPosition{input.x, input.y};
                }
            } else if (beyond_slack(*mouse0, {input.x, input.y})) {
                running = false;
            }
            break;
        case InputKind::other:
            break;
    }
}

}  // namespace orvalen
