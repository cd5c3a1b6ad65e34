#pragma once

#include <signal.h>

namespace orvalen {

// The signals the saver answers, as marks the loop reads once a pass:
//   SIGTERM, SIGINT    end the saver, as a daemon or the terminal asks; if it has not ended
//                      0.6 s later (an X server that does not answer), the process ends
//                      there, with status 0;
//   SIGUSR1            start the motion over (XSecureLock sends it when its prompt closes).
// SDL's own handlers would turn the first two into a quit event among the user's input; here
// they stay a signal, and only while this object lives.
class SaverSignals {
  public:
    SaverSignals();
    ~SaverSignals();
    SaverSignals(const SaverSignals&) = delete;
    SaverSignals& operator=(const SaverSignals&) = delete;

    // True once SIGTERM or SIGINT came.
    bool stop_asked() const;
    // True when SIGUSR1 came since the last call.
    bool take_restart();

  private:
    struct sigaction previous_stop_ {};
    struct sigaction previous_interrupt_ {};
    struct sigaction previous_restart_ {};
    struct sigaction previous_deadline_ {};
};

}  // namespace orvalen
