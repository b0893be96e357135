/*
 * Moves the calling thread to another user and group through raw system calls, unless a test has
 * asked for a failure.
 */
#include "platform/users/ThreadCredentials.h"

#include "platform/simkernel/KernelFacilities.h"

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::users {

static std::atomic<int> gSwitchError{0};

void failThreadCredentialSwitchesForTesting(int errnum) {
    gSwitchError.store(errnum);
}

// Groups first: once the user id is not the superuser's, the thread may change neither.
int pthread_setugid_np(uid_t uid, gid_t gid) {
    int injected = gSwitchError.load();
    // The armed fault is taken only when no standing error is set, so a standing error leaves it
    // unconsumed.
    if (!injected)
        injected = platform::simkernel::takeFault(kThreadCredentialFault);
    if (injected) {
        errno = injected;
        return -1;
    }
    const gid_t groups[] = {gid};
    if (::syscall(SYS_setgroups, 1, groups) != 0)
        return -1;
    // An id of -1 tells the kernel to leave the saved id unchanged.
    if (::syscall(SYS_setresgid, gid, gid, gid_t(-1)) != 0)
        return -1;
    if (::syscall(SYS_setresuid, uid, uid, uid_t(-1)) != 0)
        return -1;
    return 0;
}

} // namespace platform::users
