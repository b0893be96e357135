/*
 * Finds an app's process by comparing executables rather than names. The locator turns the
 * identifier into a bundle path, the bundle names its executable, and each numeric entry of /proc
 * is checked against that file. Every failure along the way ends in 0, the same answer as for an
 * app that is not running.
 */
#include "platform/termination/DisplayIdentifierProcess.h"

#include "platform/bundle/BQBundle.h"
#include "platform/termination/WorkspaceApplicationBundleLocator.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace platform::termination {

// Accepts digits only, which skips entries such as "self" and "meminfo".
static bool isPid(const char* name) {
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// Gives an empty string when the link cannot be read, as for a process that has just exited or
// belongs to the kernel.
static std::string executableOf(const std::string& pid) {
    char path[PATH_MAX] = {};
    std::string link = "/proc/" + pid + "/exe";
    ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

static std::string canonical(const std::string& path) {
    char resolved[PATH_MAX] = {};
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

pid_t LYSProcessIDForDisplayIdentifier(const std::string& bundleId,
                                       const ApplicationBundleLocator& apps) {
    auto bundlePath = apps.bundlePathForIdentifier(bundleId);
    if (!bundlePath)
        return 0;
    BQBundleRef bundle = _BQBundleCreateUnique(fs::FileURL::fileURLWithPath(*bundlePath, true));
    // The /proc link shows a path with symbolic links resolved, so the bundle's path must be
    // resolved too before the strings can match.
    std::string executable = canonical(BQBundleCopyExecutableURL(bundle).path());
    // An empty path has to stop here, or it would equal the empty result of executableOf for
    // unreadable processes.
    if (executable.empty())
        return 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    pid_t found = 0;
    while (dirent* entry = ::readdir(proc)) {
        if (!isPid(entry->d_name) || executableOf(entry->d_name) != executable)
            continue;
        pid_t pid = pid_t(std::atol(entry->d_name));
        // readdir promises no order, so the minimum is kept: matches 812, 400 and 655 give 400.
        if (found == 0 || pid < found)
            found = pid;
    }
    ::closedir(proc);
    return found;
}

pid_t LYSProcessIDForDisplayIdentifier(const std::string& bundleId) {
    return LYSProcessIDForDisplayIdentifier(bundleId, WorkspaceApplicationBundleLocator::defaultLocator());
}

} // namespace platform::termination
