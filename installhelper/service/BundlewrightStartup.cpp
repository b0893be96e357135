#include "installhelper/service/BundlewrightStartup.h"

#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/BundlewrightProtocol.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/log/Format.h"
#include "platform/log/RotatingLog.h"
#include "platform/log/SystemLog.h"

#include <syslog.h>

namespace installhelper {

static constexpr const char* kFn = "main";

static void moveOldHelperLogs(const BundlewrightEnvironment& env, const FileURL& helperLogs,
                              unsigned rotations) {
    const FileURL oldLogs = env.configuration.logDirectory();
    for (unsigned i = 0; i <= rotations; ++i) {
        const std::string name = platform::log::format("%s.%u", kZEHHelperLogName, i);
        const FileURL from = oldLogs.URLByAppendingPathComponent(name);
        const FileURL to = helperLogs.URLByAppendingPathComponent(name);
        platform::Error error;
        if (!env.files.moveItemIfExistsAtURL(from, to, &error))
            ZELog(kZELogLevelError, kFn, "Failed to move helper log from %@ to %@ : %@",
                  from.path(), to.path(), error);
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
            LOG_ERR, platform::log::format("Failed to set up rotating logs at path %s",
                                           logFile.path()));
        return nullptr;
    }
    QLLogEnableDiskLogging(handle, logFile.path(), int(rotations), kZEHHelperLogFileBytes);
    return handle;
}

} // namespace installhelper
