#include "appinstall/FRYUtilities.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/MakePath.h"
#include "platform/tube/Transaction.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <syslog.h>
#include <vector>

namespace appinstall {

using platform::fs::FileURL;

static constexpr const char* kLogName = "com.velbin.wareferry";
static constexpr int kLogLevel = 5;
static constexpr uint64_t kLogFileSize = 262144;

// The mobile user's Library (user domain).
static FileURL userLibraryDirectory() {
    return FileURL::fileURLWithPath(platform::DevicePath("/private/var/mobile/Library"), true);
}

static FileURL userCachesDirectory() {
    return userLibraryDirectory().URLByAppendingPathComponent("Caches", true);
}

// Makes the directory and its parents; an existing directory counts as made.
static bool createDirectory(const FileURL& url, platform::Error* error) {
    int rc = platform::fs::mkpath_np(url.path().c_str(), 0755);
    if (rc == 0 || rc == EEXIST)
        return true;
    platform::setError(error, platform::Error::posix(rc));
    return false;
}

bool FRYIsInternalBuild() {
    static std::once_flag once;
    static bool internal = false;
    std::call_once(once, [] { internal = QDGetBoolAnswer("InternalBuild"); });
    return internal;
}

FileURL FRYCopyLogDirectory() {
    FileURL url = userLibraryDirectory().URLByAppendingPathComponent("Logs/Wareferry", true);
    platform::Error error;
    if (!createDirectory(url, &error))
        FRYLog(kFRYLogLevelError, "FRYCopyLogDirectory",
               "Failed to create log directory at \"%@\": %@", url.path(), error);
    return url;
}

void FRYSetUpLogging() {
    std::string path = FRYCopyLogDirectory().URLByAppendingPathComponent("Wareferry.log").path();
    QLLogHandle* handle = QLLogOpen(kLogName, kLogLevel);
    gFRYLogHandle.store(handle, std::memory_order_release);
    if (!handle)
        syslog(LOG_ERR, "Failed to set up rotating logs at path %s", path.c_str());
    int fileCount = FRYIsInternalBuild() ? 4 : 1;
    QLLogEnableDiskLogging(handle, path, fileCount, kLogFileSize);
}

FileURL FRYStagingDirectoryURL() {
    return userCachesDirectory().URLByAppendingPathComponent("com.velbin.Wareferry.staging", true);
}

FileURL FRYCopyStagingDirectory(platform::Error* error) {
    FileURL url = FRYStagingDirectoryURL();
    platform::Error failure;
    if (createDirectory(url, &failure))
        return url;
    FRYLog(kFRYLogLevelError, "FRYCopyStagingDirectory", "Failed to create staging dir at %@ : %@",
           url.path(), failure);
    platform::setError(error, std::move(failure));
    return {};
}

FileURL FRYDataDirectoryURL() {
    return userLibraryDirectory().URLByAppendingPathComponent("Wareferry", true);
}

FileURL FRYRandomDirWithTemplateURL(const FileURL& templateURL, platform::Error* error) {
    std::vector<char> path(templateURL.path().begin(), templateURL.path().end());
    path.push_back('\0');
    if (::mkdtemp(path.data()))
        return FileURL::fileURLWithPath(path.data(), true);
    int saved = errno;
    FRYLog(kFRYLogLevelError, "FRYRandomDirWithTemplateURL", "mkdtemp for %s failed: %s",
           templateURL.path(), strerror(saved));
    platform::setError(error, FRYCreateError("FRYRandomDirWithTemplateURL", 366,
                                             platform::kPOSIXErrorDomain, saved,
                                             "mkdtemp failed for %s", templateURL.path()));
    return {};
}

void FRYRunTransactionalTask(const std::shared_ptr<platform::dispatch::Queue>& queue,
                             std::function<void()> block) {
    platform::tube::transactionBegin();
    queue->async([block = std::move(block)] {
        block();
        platform::tube::transactionEnd();
    });
}

bool FRYDictionaryContainsOnlyClasses(const platform::Dictionary* dictionary,
                                      std::optional<shared::ZEClass> keyClass,
                                      std::optional<shared::ZEClass> valueClass) {
    if (!dictionary)
        return false;
    for (const auto& [key, value] : *dictionary) {
        if (keyClass && !shared::ZEIsKindOfClass(platform::Value(key), *keyClass))
            return false;
        if (valueClass && !shared::ZEIsKindOfClass(value, *valueClass))
            return false;
    }
    return true;
}

} // namespace appinstall
