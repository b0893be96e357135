#pragma once

#include <cstdint>
#include <sys/types.h>

// The sandbox as a daemon meets it: entering its own named profile, and asking whether
// another process is sandboxed and may perform an operation. Profiles are not enforced on
// this platform: entering one changes nothing, and the answers come from a table under the
// device root (kSandboxTablePath), keyed by the process's verified signing identifier:
//   { "<identifier>": { "Sandboxed": bool,
//                       "Operations": { "<operation>": answer, ... } } }
// An answer of 0 allows, a positive one denies, a negative one -n is an error n. A process
// without a row (or without a verified signature) is not sandboxed. The table is read on every
// check, so a test may change it between two.
namespace platform::sandbox {

inline constexpr const char* kSandboxTablePath = "/.sim/sandbox/profiles.plist";

// sandbox_init's one supported flag: the profile argument names a built-in profile.
inline constexpr uint64_t SANDBOX_NAMED = 0x0001;
// sandbox_check's flag: do not report a denial to the violation log.
inline constexpr int SANDBOX_CHECK_NO_REPORT = 0x40000000;

// The fault a test arms (simkernel's armFault) to make sandbox_init fail with the armed
// number.
inline constexpr const char* kSandboxInitFault = "sandbox.init";

// 0; or -1 with errno and *errorbuf set to a text the caller frees with sandbox_free_error
// (unsupported flags, no profile name, or an armed failure).
int sandbox_init(const char* profile, uint64_t flags, char** errorbuf);
void sandbox_free_error(char* errorbuf);

// With no operation: 1 when the process is sandboxed, else 0. With one: 0 when it may
// perform it (always, outside a sandbox), 1 when it may not (an operation the row does not
// list), or -1 with errno (the row's error, ESRCH for no such process, EINVAL for other
// flags).
int sandbox_check(pid_t pid, const char* operation, int type);

} // namespace platform::sandbox
