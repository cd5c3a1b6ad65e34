#pragma once

#include <chrono>
#include <thread>

namespace orvalen {

// The time the saver's loop keeps: when a pass begins, and the motion's time. The program's is
// the monotonic clock, so setting the system time never stalls or races the saver.
class SaverClock {
  public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SaverClock() = default;
    virtual TimePoint now() const = 0;
    // Returns at `when`, or at once when that has passed.
    virtual void sleep_until(TimePoint when) = 0;

    double seconds_since(TimePoint start) const {
        return std::chrono::duration<double>(now() - start).count();
    }
};

class SteadyClock final : public SaverClock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleep_until(TimePoint when) override { std::this_thread::sleep_until(when); }
};

// Holds passes to at most `fps` a second by sleeping out the rest of each one's share.
class FrameClock {
  public:
    FrameClock(SaverClock& clock, int fps)
        : clock_(clock),
          // Rounded up, so the clock's whole ticks never make a pass come early.
          period_(
              std::chrono::ceil<SaverClock::Duration>(std::chrono::duration<double>(1.0 / fps))),
          // The first pass, the first frame, runs at once: nothing ran before it to pace.
          last_(clock.now() - period_) {}

    void wait() {
        const SaverClock::TimePoint next = last_ + period_;
        if (clock_.now() < next) {
            clock_.sleep_until(next);
        }
        last_ = clock_.now();
    }

  private:
    SaverClock& clock_;
    SaverClock::Duration period_;
    SaverClock::TimePoint last_;
};

}  // namespace orvalen
