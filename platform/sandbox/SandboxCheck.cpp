/*
 * Answers sandbox questions from a property list and checks requests to enter a profile.
 * sandbox_check verifies the process's signing identity, finds its row through rowOf, then reads
 * the Sandboxed flag and, for a sandboxed process, the operation's answer. Without an identity or
 * a row the process counts as not sandboxed.
 */
#include "platform/sandbox/SandboxCheck.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Logger.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>

namespace platform::sandbox {

static const log::Logger& sandboxLog() {
    // Deliberately not freed, so logging still works while other statics are destroyed at exit.
    static const auto* logger = new log::Logger("com.velbin.sandbox", "check");
    return *logger;
}

static char* errorText(const std::string& text) {
    return ::strdup(text.c_str());
}

int sandbox_init(const char* profile, uint64_t flags, char** errorbuf) {
    std::string failure;
    int errnum = 0;
    if (flags != SANDBOX_NAMED || !profile || !*profile) {
        errnum = EINVAL;
        failure = "unsupported sandbox profile or flags";
    } else if (int armed = simkernel::takeFault(kSandboxInitFault)) {
        errnum = armed;
        failure = std::string("profile ") + profile + " cannot be applied: " + std::strerror(armed);
    }
    if (errnum == 0)
        return 0;
    if (errorbuf)
        *errorbuf = errorText(failure);
    // Set last, since building and duplicating the text may change errno.
    errno = errnum;
    return -1;
}

void sandbox_free_error(char* errorbuf) {
    std::free(errorbuf);
}

// The row of the process's signing identifier; none for a process without one, or when the
// table is missing or broken (logged).
static std::optional<Dictionary> rowOf(const std::string& identifier) {
    std::string path = DevicePath(kSandboxTablePath);
    struct stat st {};
    // A table that cannot be found is an ordinary case and passes silently; one that is found but
    // does not parse is logged below.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    auto table = readPropertyListFile(path);
    if (!table || !table->isDictionary()) {
        sandboxLog().error("Sandbox table %{public}s is unreadable; nothing is sandboxed", path);
        return std::nullopt;
    }
    const Value* row = table->find(identifier);
    if (!row)
        return std::nullopt;
    if (!row->isDictionary()) {
        sandboxLog().error("Sandbox row of %{public}s is no dictionary; not sandboxed", identifier);
        return std::nullopt;
    }
    return row->asDictionary();
}

static bool isSandboxed(const Dictionary& row) {
    // A missing flag, or one that is not a boolean, counts as not sandboxed.
    auto it = row.find("Sandboxed");
    return it != row.end() && it->second.isBool() && it->second.asBool();
}

static int operationAnswer(const Dictionary& row, const std::string& operation) {
    auto operations = row.find("Operations");
    const Value* answer =
        operations != row.end() ? operations->second.find(operation) : nullptr;
    // Inside a sandbox, an operation the row does not list is denied.
    if (!answer)
        return 1;
    if (!answer->isInteger()) {
        sandboxLog().error("Sandbox answer for %{public}s is no number; denied", operation);
        return 1;
    }
    int64_t value = answer->asInt();
    if (value >= 0)
        return value > 0 ? 1 : 0;
    // An answer of -13 sets errno to 13. Anything below -4095 becomes EINVAL, which also keeps the
    // most negative value from overflowing when negated.
    errno = value < -4095 ? EINVAL : int(-value);
    return -1;
}

int sandbox_check(pid_t pid, const char* operation, int type) {
    // Masking out the one known flag leaves any unsupported bits. Zero and negative pids are
    // refused because kill would take them as process groups.
    if ((type & ~SANDBOX_CHECK_NO_REPORT) != 0 || pid <= 0) {
        errno = EINVAL;
        return -1;
    }
    // Signal 0 only tests for existence. Other errors, such as EPERM, mean the process exists, so
    // the check goes on; for ESRCH, errno is already set for the caller.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return -1;
    auto identity = codesign::verifyProcess(pid);
    std::optional<Dictionary> row;
    if (identity.ok())
        row = rowOf(identity->identifier);
    bool sandboxed = row && isSandboxed(*row);
    if (!operation)
        return sandboxed ? 1 : 0;
    // Operations count only when Sandboxed is true, so a row with it false allows even an
    // operation listed as 1.
    return sandboxed ? operationAnswer(*row, operation) : 0;
}

} // namespace platform::sandbox
