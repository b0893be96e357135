/*
 * Both functions change the mask of the calling thread alone, and SIG_BLOCK adds to what is
 * already blocked there, so neither call ever unblocks a signal.
 */
#include "platform/dispatch/Signals.h"

#include <initializer_list>
#include <pthread.h>
#include <signal.h>

namespace platform::dispatch {

void blockSignal(int signo) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

namespace detail {

void blockAsyncSignals() {
    sigset_t set;
    sigfillset(&set);
    for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPROF})
        sigdelset(&set, synchronous);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

} // namespace detail

} // namespace platform::dispatch
