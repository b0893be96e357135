// Prints what the install helper's configuration answers on this root, one "key value" a
// line: enforcement, the helper log directory (path and mode, or "none"), the disk-image
// application directories and the disk-image apps.
#include <cstdio>
#include <sys/stat.h>

#include "installhelper/config/ZEGlobalConfiguration.h"

int main() {
    auto& configuration = installhelper::ZEGlobalConfiguration::sharedInstance();
    std::printf("enforcement-disabled %d\n", configuration.codeSigningEnforcementIsDisabled());
    auto logs = configuration.helperLogDirectory();
    struct stat st {};
    if (logs.isNull() || ::lstat(logs.path().c_str(), &st) != 0)
        std::printf("helper-log none\n");
    else
        std::printf("helper-log %s %o\n", logs.path().c_str(), unsigned(st.st_mode & 07777));
    for (const auto& directory : configuration.diskImageApplicationsDirectories())
        std::printf("app-dir %s\n", directory.path().c_str());
    for (const auto& [identifier, info] : configuration.diskImageAppBundleIDToInfoMap()) {
        const std::string* url =
            platform::get<std::string>(info.asDictionary(), installhelper::kZEBundleURLKey);
        std::printf("app %s %s\n", identifier.c_str(), url ? url->c_str() : "-");
    }
    return 0;
}
