#pragma once

#include <sys/types.h>

// Per-thread credentials: the calling thread alone takes another user's identity. The libc
// calls change every thread of the process, so these go to the kernel directly.
namespace platform::users {

// The calling thread's real and effective user and group ids become uid and gid, and its
// supplementary groups gid alone; other threads keep theirs. 0, or -1 with errno.
int pthread_setugid_np(uid_t uid, gid_t gid);

// The fault a test arms (simkernel's armFault) to make a process's next switches fail.
inline constexpr const char* kThreadCredentialFault = "users.pthread_setugid_np";

// Makes every switch fail with errnum, changing nothing, until called with 0.
void failThreadCredentialSwitchesForTesting(int errnum);

} // namespace platform::users
