/*
 * Checks when user input ends the saver, by feeding timed inputs to an EndingState and reading
 * back its running flag and mouse0, the reference that later moves are measured from. Order
 * matters: the first motion after the start-up period sets the reference, later motions are
 * compared with it, and a screen change may shift it. Times are plain numbers handed in with the
 * inputs, so nothing here waits.
 */
#include "shell/ending.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalen {
namespace {

struct Step {
    Input input;
    double t;
};

Input motion(int x, int y) {
    return {InputKind::motion, x, y};
}

// Starts from a new state on each call and applies the steps in list order; two steps may carry
// the same time.
EndingState play(const std::vector<Step>& steps) {
    EndingState state;
    for (const Step& step : steps) {
        state.apply(step.input, step.t);
    }
    return state;
}

TEST(Ending, InputsAndBoundaries) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
        bool running;
    };
    // A move ends the saver when it is more than 6 pixels from the reference on either axis, each
    // taken alone: 6 on both is about 8.5 pixels in a straight line, yet the saver runs on. Steps
    // of 3 pixels add up, because 109 is compared with the reference at 100, not with 106. Motion
    // at 0.6 s is still ignored, so the jump to 900,900 at 0.61 s sets the reference.
    const Case cases[] = {
        {"key", {{{InputKind::key}, 0.0}}, false},
        {"button", {{{InputKind::button}, 0.1}}, false},
        {"quit", {{{InputKind::quit}, 5.0}}, false},
        {"other input", {{{InputKind::other}, 5.0}}, true},
        {"motion before arming", {{motion(0, 0), 0.3}, {motion(500, 500), 0.6}}, true},
        {"a far first move after arming", {{motion(0, 0), 0.6}, {motion(900, 900), 0.61}}, true},
        {"six pixels on x", {{motion(100, 100), 1.0}, {motion(106, 100), 1.1}}, true},
        {"six pixels on y", {{motion(100, 100), 1.0}, {motion(100, 94), 1.1}}, true},
        {"six on both", {{motion(100, 100), 1.0}, {motion(94, 106), 1.1}}, true},
        {"seven on x", {{motion(100, 100), 1.0}, {motion(107, 100), 1.1}}, false},
        {"seven on y, upwards", {{motion(100, 100), 1.0}, {motion(100, 93), 1.1}}, false},
        {"a slow drift from the reference",
         {{motion(100, 100), 1.0},
          {motion(103, 100), 1.1},
          {motion(106, 100), 1.2},
          {motion(109, 100), 1.3}},
         false},
        {"arming and ending in one pass", {{motion(10, 10), 0.7}, {motion(30, 10), 0.7}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c.steps).running, c.running) << c.name;
    }
}

// Motion is not in this group: whether it ends the saver depends on the time and the reference,
// which ends_at_once is not given.
TEST(Ending, OnlyKeysButtonsAndQuitRequestsEndTheSaverAtOnce) {
    struct Case {
        InputKind kind;
        bool at_once;
    };
    const Case cases[] = {
        {InputKind::key, true},     {InputKind::button, true},  {InputKind::quit, true},
        {InputKind::motion, false}, {InputKind::screen, false}, {InputKind::other, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ends_at_once({c.kind}), c.at_once) << static_cast<int>(c.kind);
    }
}

TEST(Ending, ReferenceIsSetOnceAfterArming) {
    EndingState state;
    state.apply(motion(5, 5), 0.6);
    EXPECT_FALSE(state.mouse0.has_value()) << "t must exceed 0.6 s";
    state.apply(motion(50, 60), 0.600001);
    ASSERT_TRUE(state.mouse0.has_value());
    EXPECT_EQ(*state.mouse0, (PointerPosition{50, 60}));
    state.apply(motion(53, 57), 2.0);
    EXPECT_EQ(*state.mouse0, (PointerPosition{50, 60})) << "the reference never moves";
    EXPECT_TRUE(state.running);
}

TEST(Ending, InputsAfterTheEndingOneChangeNothingBack) {
    EndingState state;
    state.apply({InputKind::key}, 0.1);
    state.apply(motion(5, 5), 1.0);
    state.apply({InputKind::other}, 1.0);
    EXPECT_FALSE(state.running);
}

TEST(Ending, APointerMovedWhileThePlateLoaded) {
    struct Case {
        PointerPosition before, after;
        double seconds;
        bool running;
    };
    // The move counts only after a load longer than 1.5 s: at 1.5 s a jump of 200 pixels is
    // ignored, at 1.6 s 7 pixels end the saver. The limit of 6 pixels on each axis is the same as
    // for motion.
    const Case cases[] = {
        {{100, 100}, {100, 100}, 20, true},
        {{100, 100}, {106, 94}, 20, true},
        {{100, 100}, {107, 100}, 20, false},
        {{100, 100}, {100, 93}, 1.6, false},
        {{0, 0}, {-7, 0}, 20, false},
        // A quick load is the saver's start: motion then is ignored, as in the first 0.6 s.
        {{100, 100}, {300, 300}, 1.5, true},
        {{100, 100}, {300, 300}, 0.2, true},
    };
    for (const Case& c : cases) {
        EndingState state;
        state.apply_load(c.before, c.after, c.seconds);
        EXPECT_EQ(state.running, c.running) << c.after.x << "," << c.after.y;
        EXPECT_FALSE(state.mouse0.has_value()) << "the load sets no reference";
    }
}

// The pointer goes to the nearest pixel of the outputs that have a size; the last pixel is at x +
// w - 1, so 799 for a width of 800. From 1950,1079 the left output is 31 pixels away at 1919,1079
// and the right one 360 away at 1950,719, so the left one is chosen.
TEST(Ending, WhereTheScreenPutsThePointer) {
    struct Case {
        std::string name;
        PointerPosition at;
        std::vector<PixelRect> shown;
        PointerPosition put;
    };
    const std::vector<PixelRect> side_by_side = {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}};
    const Case cases[] = {
        {"inside stays", {1500, 900}, {{0, 0, 1920, 1080}}, {1500, 900}},
        {"a shrink takes the corner", {1500, 900}, {{0, 0, 800, 600}}, {799, 599}},
        {"a shrink across only", {960, 540}, {{0, 0, 800, 600}}, {799, 540}},
        {"the last pixel stays", {799, 599}, {{0, 0, 800, 600}}, {799, 599}},
        {"below a shorter output goes up", {2500, 1000}, side_by_side, {2500, 719}},
        {"on the taller output stays", {1000, 1000}, side_by_side, {1000, 1000}},
        {"the nearer of two", {1950, 1079}, side_by_side, {1919, 1079}},
        {"an output left of the origin", {-5, 10}, {{-1280, 0, 1280, 720}}, {-5, 10}},
        {"beyond it", {-1300, 800}, {{-1280, 0, 1280, 720}}, {-1280, 719}},
        {"outputs of no size are passed over",
         {1500, 900},
         {{0, 0, 0, 0}, {0, 0, 800, 600}},
         {799, 599}},
        {"nothing shown leaves it", {1500, 900}, {}, {1500, 900}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(where_screen_puts(c.at, c.shown), c.put) << c.name;
    }
}

// A screen change moves the reference to where the pointer would be put, so the server's own move
// is not taken for the user's. Shrinking to 800 x 600 takes 1500,900 to 799,599; with the old
// reference that motion would be 701 pixels across and end the saver. Growing does not undo it:
// 960,540 has become 799,540, so returning to 960 is a move of 161.
TEST(Ending, TheReferenceFollowsTheScreenAndARealMoveStillEnds) {
    const Input shrink{InputKind::screen, 0, 0, {{0, 0, 800, 600}}};
    const Input grow{InputKind::screen, 0, 0, {{0, 0, 1920, 1080}}};
    struct Case {
        std::string name;
        std::vector<Step> steps;
        bool running;
    };
    const Case cases[] = {
        {"the server's move after a shrink",
         {{motion(1500, 900), 1.0}, {shrink, 2.0}, {motion(799, 599), 2.0}},
         true},
        {"the same move, the screen unheard",
         {{motion(1500, 900), 1.0}, {motion(799, 599), 2.0}},
         false},
        {"a real move after the shrink",
         {{motion(1500, 900), 1.0},
          {shrink, 2.0},
          {motion(799, 599), 2.0},
          {motion(780, 599), 3.0}},
         false},
        {"six pixels after the shrink",
         {{motion(1500, 900), 1.0}, {shrink, 2.0}, {motion(793, 593), 3.0}},
         true},
        {"growing back leaves the reference where the shrink put it",
         {{motion(960, 540), 1.0}, {shrink, 2.0}, {grow, 2.1}, {motion(799, 540), 2.2}},
         true},
        {"and a move back to where it was is a real one",
         {{motion(960, 540), 1.0}, {shrink, 2.0}, {grow, 2.1}, {motion(960, 540), 2.2}},
         false},
        {"before the reference, the screen sets none",
         {{shrink, 0.2}, {motion(100, 100), 1.0}, {motion(106, 100), 1.1}},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c.steps).running, c.running) << c.name;
    }
    // The same shrink and growth many times over, as a monitor's mode is tried again and again.
    EndingState state;
    state.apply(motion(960, 540), 1.0);
    // The first change is a shrink, which puts the reference at 799,540; later changes find it
    // inside the screen and leave it. A growth that restored 960 would end the saver at the next
    // motion.
    for (int change = 0; change < 200; ++change) {
        state.apply(change % 2 == 0 ? shrink : grow, 2.0);
        state.apply(motion(799, 540), 2.0);
    }
    EXPECT_TRUE(state.running);
    EXPECT_EQ(*state.mouse0, (PointerPosition{799, 540}));
}

}  // namespace
}  // namespace orvalen
