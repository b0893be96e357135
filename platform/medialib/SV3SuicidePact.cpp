#include "platform/medialib/SV3SuicidePact.h"

#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace platform::medialib {

SV3SuicidePact& SV3SuicidePact::sharedPact() {
    static auto* pact = new SV3SuicidePact({SV3Tunestack::sharedLibraryDatabasePath()});
    return *pact;
}

SV3SuicidePact::SV3SuicidePact(std::vector<std::string> databasePaths)
    : paths_(std::move(databasePaths)) {}

void SV3SuicidePact::setDatabasePaths(std::vector<std::string> databasePaths) {
    std::lock_guard lock(mutex_);
    paths_ = std::move(databasePaths);
}

std::vector<pid_t> SV3SuicidePact::execute() {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        paths = paths_;
    }
    std::vector<pid_t> signalled;
    const pid_t self = ::getpid();
    for (const auto& path : paths)
        for (pid_t pid : SV3GetProcessesWithOpenFileHandle(path)) {
            if (pid == self || std::count(signalled.begin(), signalled.end(), pid))
                continue;
            if (::kill(pid, SIGTERM) == 0) {
                SVLogForCategory(SVLogCategoryGeneral)
                    .notice("Sent SIGTERM to process %d holding %{public}s", int(pid), path);
                signalled.push_back(pid);
            }
        }
    return signalled;
}

} // namespace platform::medialib
