#include "installhelper/service/BundlewrightStartup.h"

#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/service/BundlewrightProtocol.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/GuardedFolder.h"
#include "platform/log/Format.h"
#include "platform/log/RotatingLog.h"
#include "platform/log/SystemLog.h"

#include <cerrno>
#include <cstring>
#include <syslog.h>

namespace installhelper {

static constexpr const char* kFn = "main";

// The install daemon's user owns the folders above its old logs and may plant links there:
// both folders are opened without following them, and each log moved by name between them.
static void moveOldHelperLogs(const BundlewrightEnvironment& env, const FileURL& helperLogs,
                              unsigned rotations) {
    const FileURL oldLogs = env.configuration.logDirectoryPath();
    using platform::GuardedFolder;
    const int opened = GuardedFolder::open(oldLogs.path(), GuardedFolder::Missing::Fail,
                                           GuardedFolder::Owner::Anyone);
    if (opened < 0) {
        if (errno != ENOENT)
            ZELog(kZELogLevelError, kFn, "Not moving old helper logs from %@: %s", oldLogs.path(),
                  std::strerror(errno));
        return;
    }
    const platform::FileDescriptor from(opened);
    const platform::FileDescriptor to(GuardedFolder::open(
        helperLogs.path(), GuardedFolder::Missing::Fail, GuardedFolder::Owner::Anyone));
    if (!to.valid()) {
        ZELog(kZELogLevelError, kFn, "Not moving old helper logs to %@: %s", helperLogs.path(),
              std::strerror(errno));
        return;
    }
    for (unsigned i = 0; i <= rotations; ++i) {
        const std::string name = platform::log::format("%s.%u", kZEHHelperLogName, i);
        // A link among them is moved as the link it is.
        if (::renameat(from.get(), name.c_str(), to.get(), name.c_str()) != 0 && errno != ENOENT)
            ZELog(kZELogLevelError, kFn, "Failed to move helper log %s from %@ to %@ : %s", name,
                  oldLogs.path(), helperLogs.path(), std::strerror(errno));
    }
}

QLLogHandle* ZEHSetUpLogging(const BundlewrightEnvironment& env) {
    const FileURL helperLogs = env.configuration.helperLogDirectory();
    const FileURL logFile = helperLogs.URLByAppendingPathComponent(kZEHHelperLogName);
    const unsigned rotations = env.configuration.isInternalImageType() ? 4 : 1;
    moveOldHelperLogs(env, helperLogs, rotations);
    QLLogHandle* handle = QLLogOpen(kBundlewrightServiceName, kZELogLevelNotice);
    if (!handle) {
        platform::log::syslogLine(
            LOG_ERR,
            platform::log::format("Failed to set up rotating logs at path %s", logFile.path()));
        return nullptr;
    }
    QLLogEnableDiskLogging(handle, logFile.path(), int(rotations), kZEHHelperLogFileBytes);
    return handle;
}

} // namespace installhelper
