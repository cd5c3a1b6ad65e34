#include "shell/saver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "fixtures.hpp"
#include "shell/saver_clock.hpp"
#include "shell/saver_desktop.hpp"
#include "shell/saver_signals.hpp"
#include "shell/scene.hpp"
#include "shell/window_system.hpp"

namespace orvalen {
namespace {

using namespace std::chrono_literals;

constexpr ScreenSize VIEW{160, 90};
// A pass the loop is never let run: a loop that does not end by then has failed.
constexpr int LAST_PASS = 600;

// A clock whose time passes only while the loop sleeps on it, so the test takes no real time.
class StepClock final : public SaverClock {
  public:
    TimePoint now() const override { return now_; }
    void sleep_until(TimePoint when) override { now_ = std::max(now_, when); }
    void pass(std::chrono::duration<double> span) {
        now_ += std::chrono::duration_cast<Duration>(span);
    }

  private:
    TimePoint now_ = TimePoint(100s);
};

// What a desktop hears and meets, pass by pass (the first pass is 1).
struct Script {
    std::vector<std::pair<int, Input>> inputs{};  // handed to the loop in that pass
    int signal_in = 0;                            // the pass in which `signal` comes
    int signal = SIGTERM;
    int lost_in_take = 0;  // the pass whose take_input finds the display gone
    int lost_in_draw = 0;  // the pass whose draw does
    int gone_from = 0;     // the pass from which the daemon's window is gone
    bool reads_input = true;
    bool shows = true;                            // false: no window can show a frame
    std::optional<ScreenSize> grown_from_pass{};  // the view's size from pass 5 on

    // While the plate loads: what the load takes, and the pointer meanwhile.
    bool ending_heard_in_load = false;
    bool display_lost_in_load = false;
    int signal_in_load = 0;
    double load_seconds = 0.1;
    PointerPosition pointer_moved_to{400, 300};
};

// The saver's windows, as the loop sees them, drawn on a surface in memory.
class ScriptedDesktop final : public SaverDesktop {
  public:
    ScriptedDesktop(const Script& script, const StepClock& clock)
        : script_(script), clock_(clock), surface_(testing::make_surface(VIEW.w, VIEW.h)) {}

    bool reads_input() const override { return script_.reads_input; }
    Uint32 format() const override { return testing::SCREEN_FORMAT; }
    std::vector<ScreenSize> view_sizes() const override {
        if (script_.grown_from_pass && passes >= 5) {
            return {*script_.grown_from_pass};
        }
        return {VIEW};
    }
    void build_views(const SharedPlate& plate) override { scene_.emplace(plate, VIEW.w, VIEW.h); }
    bool heard_ending() override {
        kept_failure_ = script_.display_lost_in_load;
        return script_.ending_heard_in_load || kept_failure_;
    }
    void throw_kept_failure() override {
        if (kept_failure_) {
            throw Failure(LOST_DISPLAY);
        }
    }
    std::function<std::optional<PointerPosition>()> watch_pointer() override {
        return [this] { return std::optional<PointerPosition>(pointer); };
    }
    void wait_for_frames(const SaverSignals&) override {
        // A desktop that shows nothing says at once that no window can show a frame.
    }
    void take_input(const std::function<void(const Input&)>& apply) override {
        ++passes;
        pass_times.push_back(clock_.now());
        if (passes > LAST_PASS) {
            throw std::runtime_error("the loop did not end");
        }
        if (passes == script_.signal_in) {
            std::raise(script_.signal);
        }
        if (passes == script_.lost_in_take) {
            throw Failure(LOST_DISPLAY);
        }
        for (const auto& [pass, input] : script_.inputs) {
            if (pass == passes) {
                apply(input);
            }
        }
    }
    bool gone() const override { return script_.gone_from != 0 && passes >= script_.gone_from; }
    void follow_layout(const SharedPlate&) override {}
    void draw(double t) override {
        if (passes == script_.lost_in_draw) {
            throw Failure(LOST_DISPLAY);
        }
        times.push_back(t);
        if (script_.shows) {
            scene_->step(surface_.get(), t);
            ++frames_drawn;
        }
    }

    PointerPosition pointer{400, 300};
    int passes = 0;
    int frames_drawn = 0;
    std::vector<double> times;  // of every pass that reached draw
    std::vector<SaverClock::TimePoint> pass_times;

  private:
    Script script_;
    const StepClock& clock_;
    SurfacePtr surface_;
    std::optional<Scene> scene_;
    bool kept_failure_ = false;
};

// The saver's loop run on a scripted desktop, with a generated plate.
struct LoopRun {
    explicit LoopRun(const Script& script) : script(script), desktop(script, clock) {
        SaverSignals signals;
        const PlateLoader load = [&](Uint32 format, const std::vector<ScreenSize>& sizes,
                                     const KeepLoading& keep_loading) {
            ++loads;
            if (loads == 1) {
                if (script.signal_in_load != 0) {
                    std::raise(script.signal_in_load);
                }
                clock.pass(std::chrono::duration<double>(script.load_seconds));
                desktop.pointer = script.pointer_moved_to;
            }
            if (!keep_loading()) {
                throw LoadStopped{};
            }
            return share_plate(testing::make_plate(640, 360, format), sizes);
        };
        try {
            status = run_saver(desktop, signals, clock, load);
        } catch (const Failure& failure) {
            this->failure = failure.what();
        } catch (const std::runtime_error& error) {
            this->failure = error.what();  // the loop did not end
        }
    }

    Script script;
    StepClock clock;
    ScriptedDesktop desktop;
    std::optional<int> status;  // none when a Failure ended it
    std::string failure;
    int loads = 0;
};

// The desktop's passes came at most FPS a second: the loop never ran a pass without waiting.
void expect_paced(const LoopRun& run, const std::string& name) {
    const std::vector<SaverClock::TimePoint>& times = run.desktop.pass_times;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double gap = std::chrono::duration<double>(times[i] - times[i - 1]).count();
        if (gap < 1.0 / 30) {
            ADD_FAILURE() << name << ": pass " << i + 1 << " came " << gap << " s after the last";
            return;
        }
    }
}

Input motion(int x, int y) {
    return {InputKind::motion, x, y};
}

TEST(SaverLoop, EachEndingEndsTheLoopInItsPass) {
    struct Case {
        std::string name;
        Script script;
        std::optional<int> status;  // none: a Failure
        int frames;                 // drawn and shown
        int passes;
    };
    const Input key{InputKind::key};
    const std::vector<Case> cases = {
        {"a key; its pass still draws", {.inputs = {{5, key}}}, 0, 5, 5},
        {"a button", {.inputs = {{5, {InputKind::button}}}}, 0, 5, 5},
        {"a quit request", {.inputs = {{5, {InputKind::quit}}}}, 0, 5, 5},
        {"a key before the first frame still draws that frame", {.inputs = {{1, key}}}, 0, 1, 1},
        // Pass 30 comes 29/30 s in: armed, its move is the reference.
        {"a move beyond the slack once armed",
         {.inputs = {{30, motion(10, 10)}, {31, motion(17, 10)}}},
         0,
         31,
         31},
        {"a move within the slack goes on",
         {.inputs = {{30, motion(10, 10)}, {31, motion(16, 16)}, {40, key}}},
         0,
         40,
         40},
        {"moves before 0.6 s are the window appearing under the pointer",
         {.inputs = {{2, motion(0, 0)}, {3, motion(500, 500)}, {40, key}}},
         0,
         40,
         40},
        {"other input goes on", {.inputs = {{3, {InputKind::other}}, {9, key}}}, 0, 9, 9},
        {"SIGTERM", {.signal_in = 7}, 0, 7, 7},
        {"SIGINT", {.signal_in = 7, .signal = SIGINT}, 0, 7, 7},
        {"the daemon's window gone: nothing more is drawn", {.gone_from = 4}, 0, 3, 4},
        {"the display lost as input is taken", {.lost_in_take = 6}, std::nullopt, 5, 6},
        {"the display lost as a frame is drawn", {.lost_in_draw = 6}, std::nullopt, 5, 6},
        {"nothing can be shown: a signal still ends it",
         {.signal_in = 45, .shows = false},
         0,
         0,
         45},
        {"nothing can be shown: a key still ends it",
         {.inputs = {{45, key}}, .shows = false},
         0,
         0,
         45},
        {"a key heard while the plate loads", {.ending_heard_in_load = true}, 0, 0, 0},
        {"a daemon's window hears no key while the plate loads",
         {.gone_from = 6, .reads_input = false, .ending_heard_in_load = true},
         0,
         5,
         6},
        {"the display lost while the plate loads",
         {.display_lost_in_load = true},
         std::nullopt,
         0,
         0},
        {"SIGTERM while the plate loads", {.signal_in_load = SIGTERM}, 0, 0, 0},
        {"the pointer moved during a slow load",
         {.load_seconds = 2.0, .pointer_moved_to = {420, 300}},
         0,
         0,
         0},
        {"the pointer moved within the slack during a slow load",
         {.inputs = {{3, key}}, .load_seconds = 2.0, .pointer_moved_to = {406, 294}},
         0,
         3,
         3},
        {"the pointer moved during a quick load",
         {.inputs = {{3, key}}, .load_seconds = 1.0, .pointer_moved_to = {420, 300}},
         0,
         3,
         3},
        {"a daemon's window: the pointer is not asked during a slow load",
         {.gone_from = 3,
          .reads_input = false,
          .load_seconds = 2.0,
          .pointer_moved_to = {900, 900}},
         0,
         2,
         3},
    };
    for (const Case& c : cases) {
        const LoopRun result(c.script);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.failure;
        if (!c.status) {
            EXPECT_EQ(result.failure, LOST_DISPLAY) << c.name;
        }
        EXPECT_EQ(result.desktop.frames_drawn, c.frames) << c.name;
        EXPECT_EQ(result.desktop.passes, c.passes) << c.name;
        expect_paced(result, c.name);
    }
}

TEST(SaverLoop, TheMotionsTimeGoesOnFromTheFirstPassAndStartsOverOnSigusr1) {
    const Script script{.inputs = {{12, {InputKind::key}}}, .signal_in = 8, .signal = SIGUSR1};
    const LoopRun result(script);
    ASSERT_EQ(result.status, 0) << result.failure;
    const std::vector<double>& t = result.desktop.times;
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[0], 0.0);  // the first frame is the motion's start
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (i == 8) {
            // The signal came in pass 8, and the pass after it starts the motion over.
            EXPECT_EQ(t[i], 0.0);
        } else {
            EXPECT_NEAR(t[i] - t[i - 1], 1.0 / 30, 1e-6) << "pass " << i + 1;
        }
    }
}

TEST(SaverLoop, AViewGrownPastThePlatesLevelsLoadsThePlateAgain) {
    const Script grown{.inputs = {{9, {InputKind::key}}},
                       .grown_from_pass = ScreenSize{1920, 1080}};
    const LoopRun result(grown);
    ASSERT_EQ(result.status, 0) << result.failure;
    EXPECT_EQ(result.loads, 2);  // once at the start, once as the view grew, not once a pass
    EXPECT_EQ(result.desktop.frames_drawn, 9);

    const Script same{.inputs = {{9, {InputKind::key}}}};
    const LoopRun kept(same);
    EXPECT_EQ(kept.loads, 1);
}

}  // namespace
}  // namespace orvalen
