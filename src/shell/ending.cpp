/*
 * Clears `running` when input should end the saver: a key, button or quit at once, pointer motion
 * only once it strays past the slack from the resting point `mouse0`. The first motion after the
 * arming time sets that point, and a screen change moves it onto what is shown, so later motion is
 * measured from there.
 */
#include "shell/ending.hpp"

#include <algorithm>
#include <cstdlib>

namespace orvalen {

namespace {

bool beyond_slack(PointerPosition a, PointerPosition b) {
    // Widened before subtracting, since two far-apart ints could overflow; a difference of exactly
    // the slack still counts as rest.
    return std::abs(static_cast<long long>(a.x) - b.x) > EndingState::MOTION_SLACK ||
           std::abs(static_cast<long long>(a.y) - b.y) > EndingState::MOTION_SLACK;
}

}  // namespace

PointerPosition where_screen_puts(PointerPosition at, const std::vector<PixelRect>& shown) {
    std::optional<PointerPosition> nearest;
    long long best = 0;
    for (const PixelRect& rect : shown) {
        if (rect.w <= 0 || rect.h <= 0) {
            // An empty rectangle would also give std::clamp a high bound below its low one, which
            // is undefined.
            continue;  // an output that shows nothing
        }
        const PointerPosition inside{std::clamp(at.x, rect.x, rect.x + rect.w - 1),
                                     std::clamp(at.y, rect.y, rect.y + rect.h - 1)};
        const long long dx = static_cast<long long>(inside.x) - at.x;
        const long long dy = static_cast<long long>(inside.y) - at.y;
        const long long distance = dx * dx + dy * dy;
        // On a tie the earlier rectangle stays.
        if (!nearest || distance < best) {
            nearest = inside;
            best = distance;
        }
    }
    return nearest.value_or(at);
}

bool ends_at_once(const Input& input) {
    return input.kind == InputKind::key || input.kind == InputKind::button ||
           input.kind == InputKind::quit;
}

void EndingState::apply_load(PointerPosition before, PointerPosition after, double seconds) {
    if (seconds > SLOW_LOAD_SECONDS && beyond_slack(before, after)) {
        running = false;
    }
}

void EndingState::apply(const Input& input, double t) {
    if (ends_at_once(input)) {
        running = false;
        return;
    }
    switch (input.kind) {
        case InputKind::motion:
            // The motion that sets the resting point never ends the saver itself.
            if (!mouse0) {
                if (t > ARMING_SECONDS) {
                    mouse0 = PointerPosition{input.x, input.y};
                }
            } else if (beyond_slack(*mouse0, {input.x, input.y})) {
                running = false;
            }
            break;
        case InputKind::screen:
            if (mouse0) {
                mouse0 = where_screen_puts(*mouse0, input.shown);
            }
            break;
        default:
            break;
    }
}

}  // namespace orvalen
