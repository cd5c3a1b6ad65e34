#include "shell/ending.hpp"

#include <cstdlib>

namespace orvalen {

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
            } else if (std::abs(static_cast<long long>(input.x) - mouse0->x) > MOTION_SLACK ||
                       std::abs(static_cast<long long>(input.y) - mouse0->y) > MOTION_SLACK) {
                running = false;
            }
            break;
        case InputKind::other:
            break;
    }
}

}  // namespace orvalen
