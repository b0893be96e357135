/*
 * Tells which plug-in a process runs: the pid becomes an executable path, the registry finds the
 * plug-in whose folder holds it, and the bundle's own executable is compared with it. Any step
 * that comes up empty ends in nullopt.
 */
#include "platform/extensionhost/GJManager.h"

#include "platform/bundle/BQBundle.h"
#include "platform/extensionhost/GJWorkspacePlugInRegistry.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace platform::extensionhost {

static std::string executableOf(pid_t pid) {
    char path[PATH_MAX] = {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminator, so the string is built from the returned length; a process
    // that has exited gives -1 and so an empty string.
    ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

static std::string plugInExecutable(const GJPlugInRecord& record) {
    BQBundleRef bundle = _BQBundleCreateUnique(fs::FileURL::fileURLWithPath(record.path, true));
    std::string path = BQBundleCopyExecutableURL(bundle).path();
    char resolved[PATH_MAX] = {};
    // The /proc link already names a resolved path, so a bundle path that passes through a
    // symbolic link must be resolved too or the two would never compare equal.
    return !path.empty() && ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

GJManager& GJManager::defaultManager() {
    static auto* manager = new GJManager(std::make_shared<GJWorkspacePlugInRegistry>(
        workspace::RNApplicationWorkspace::defaultWorkspace()));
    return *manager;
}

std::optional<Dictionary> GJManager::informationForPlugInWithPid(pid_t pid) const {
    std::string executable = pid > 0 ? executableOf(pid) : std::string();
    if (executable.empty() || !registry_)
        return std::nullopt;
    // Only the plug-in whose folder holds the executable is asked for, and its bundle must
    // still name that executable.
    auto record = registry_->plugInHolding(executable);
    // A helper program inside the plug-in's folder finds a record but stops here.
    if (!record || plugInExecutable(*record) != executable)
        return std::nullopt;
    return Dictionary{{GJManagerContainingIdentifierKey, record->containingIdentifier},
                      {GJManagerContainingPathKey, record->containingPath},
                      {GJManagerPlugInBundleIdentifierKey, record->bundleIdentifier},
                      {GJManagerPlugInPathKey, record->path}};
}

} // namespace platform::extensionhost
