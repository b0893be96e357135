#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// What /proc shows of another process, for tests that bound what a daemon spends.
namespace testsupport {

// ThreadSanitizer's allocator keeps what is freed and its shadow grows with what is touched,
// so a daemon's resident size says nothing about what the code holds; the plain build checks it.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELBIN_TEST_UNDER_TSAN 1
#endif
#endif
#ifdef VELBIN_TEST_UNDER_TSAN
inline constexpr bool kResidentMemoryIsMeaningful = false;
#else
inline constexpr bool kResidentMemoryIsMeaningful = true;
#endif

// User and system time used so far, in clock ticks (sysconf(_SC_CLK_TCK) a second).
long cpuTicks(pid_t pid);
// A line of /proc/<pid>/status as a number ("VmRSS" in kB, "Threads"); -1 when absent.
long statusField(pid_t pid, const std::string& field);
// Its threads; -1 when it is gone.
int threadCount(pid_t pid);
std::size_t openDescriptors(pid_t pid);
// Each thread's id, state and what it waits in ("1234 S futex_wait_queue"), one a line, for
// the message of a test whose child did not end.
std::string threadStates(pid_t pid);

// Lets other users reach what lies under `path`: search permission on every directory above
// it (and itself) that lacks it. For tests that connect to a root's sockets as another user.
void letOthersThrough(const std::string& path);

// What a test client wrote to its output file so far, and how many of its lines begin so.
std::string readText(const std::string& path);
std::size_t linesStartingWith(const std::string& text, const std::string& prefix);

} // namespace testsupport
