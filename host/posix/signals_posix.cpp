// The signals on every POSIX system: which of them end a run, the handler
// that discards the output first, and holding them back while the output
// is opened, cut or ended.
#include <signal.h>
#include <unistd.h>

#include "outputguard_posix.hpp"
#include "signals.hpp"

namespace {

// Every signal whose default action ends the process and that a handler
// can catch, but for the faults of the program itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): those of the user, the
// terminal, the timers and the limits, SIGPOLL where the system has it
// (Linux's SIGIO; where SIGIO is a signal of its own, as on macOS and the
// BSDs, it is ignored by default), Linux's own SIGPWR and SIGSTKFLT, and
// the real-time ones where the system has them. SIGPIPE and SIGXFSZ are
// ignored for the whole run (SetRunSignals); SIGKILL and SIGSTOP
// cannot be caught.
constexpr int named_interrupts[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef __linux__
    SIGPWR,  SIGSTKFLT,
#endif
};

// The handler stays in place for as many signals as come: while it runs,
// all of them are blocked, so a second one waits, and the first ends the
// process once the output is gone. With no output to discard it ends the
// process at once, as the default action would, so it is never taken away
// again.
void OnInterrupt(int sig)
{
    Discard();
    struct sigaction end = {};
    end.sa_handler = SIG_DFL;
    sigemptyset(&end.sa_mask);
    sigaction(sig, &end, nullptr);
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig);  // not reached: the signal has ended the process
}

}  // namespace

bool IsInterrupt(int sig)
{
    for (const int named : named_interrupts)
        if (sig == named)
            return true;
#ifdef SIGRTMIN
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
#else
    return false;
#endif
}

sigset_t InterruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < NSIG; ++sig)
        if (IsInterrupt(sig))
            sigaddset(&set, sig);
    return set;
}

// Each handler is set in one call, which also tells what was there, so
// that none comes while some have their handler and others not. One the
// caller has us ignore is set back to ignored (a pending one goes); one
// the host keeps for itself (an emulator, a checker) refuses the call and
// is left to it.
void InstallInterruptHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction on_interrupt = {};
    on_interrupt.sa_handler = OnInterrupt;
    on_interrupt.sa_mask = InterruptSet();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction before;
        if (IsInterrupt(sig) && sigaction(sig, &on_interrupt, &before) == 0 &&
            before.sa_handler == SIG_IGN && sigaction(sig, &before, nullptr) != 0) {
            // Not set back: the signal now discards the output and ends the
            // run, as an unguarded one would end it.
        }
    }
}

void HoldInterrupts(sigset_t& previous)
{
    const sigset_t set = InterruptSet();
    sigprocmask(SIG_BLOCK, &set, &previous);
}

void ReleaseInterrupts(const sigset_t& previous)
{
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void SetRunSignals()
{
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR || signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        // Not for these two signals, which every POSIX system has: a
        // failed write would then end the run by its signal.
    }
}
