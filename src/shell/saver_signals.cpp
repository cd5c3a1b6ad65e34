#include "shell/saver_signals.hpp"

#include <atomic>
#include <csignal>

#include <time.h>
#include <unistd.h>

namespace orvalen {
namespace {

// A handler can only leave a mark, and there is one of each per process.
volatile std::sig_atomic_t stop_mark = 0;
volatile std::sig_atomic_t restart_mark = 0;

// The time the saver has to end after SIGTERM or SIGINT: a pass that has not ended by then is
// stuck in a call to an X server that does not answer, and the process ends without it.
constexpr long STOP_DEADLINE_NANOSECONDS = 600'000'000;

// The timer that fires SIGALRM at the deadline; made beforehand, since a handler may only arm it.
timer_t deadline_timer{};
volatile std::sig_atomic_t deadline_made = 0;

void on_stop(int) {
    stop_mark = 1;
    if (deadline_made != 0) {
        itimerspec deadline{};
        deadline.it_value.tv_nsec = STOP_DEADLINE_NANOSECONDS;
        ::timer_settime(deadline_timer, 0, &deadline, nullptr);
    }
}

void on_deadline(int) {
    ::_exit(0);
}

void on_restart(int) {
    restart_mark = 1;
}

void install(int signal, void (*handler)(int), struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previous);
}

}  // namespace

SaverSignals::SaverSignals() {
    stop_mark = 0;
    restart_mark = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    install(SIGTERM, on_stop, previous_stop_);
    install(SIGINT, on_stop, previous_interrupt_);
    install(SIGUSR1, on_restart, previous_restart_);
    install(SIGALRM, on_deadline, previous_deadline_);
    sigevent alarm_at_deadline{};
    alarm_at_deadline.sigev_notify = SIGEV_SIGNAL;
    alarm_at_deadline.sigev_signo = SIGALRM;
    deadline_made = ::timer_create(CLOCK_MONOTONIC, &alarm_at_deadline, &deadline_timer) == 0;
}

SaverSignals::~SaverSignals() {
    if (deadline_made != 0) {
        deadline_made = 0;
        ::timer_delete(deadline_timer);
    }
    sigaction(SIGALRM, &previous_deadline_, nullptr);
    sigaction(SIGUSR1, &previous_restart_, nullptr);
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    sigaction(SIGTERM, &previous_stop_, nullptr);
}

bool SaverSignals::stop_asked() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return stop_mark != 0;
}

bool SaverSignals::take_restart() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool asked = restart_mark != 0;
    restart_mark = 0;
    return asked;
}

}  // namespace orvalen
