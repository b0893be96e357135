#include "installhelper/files/ZEFileManager.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"

namespace installhelper {

ZEFileManager& ZEFileManager::defaultManager() {
    static ZEFileManager* manager = new ZEFileManager();
    return *manager;
}

bool ZEFileManager::itemExistsAtURL(const FileURL& url, platform::Error* error) const {
    struct stat st {};
    if (::lstat(url.path().c_str(), &st) == 0)
        return true;
    int errnum = errno;
    if (errnum != ENOENT)
        ZELog(kZELogLevelError, "-[ZEFileManager itemExistsAtURL:error:]",
              "Failed to determine if %@ exists: %s", url.path(), std::strerror(errnum));
    if (error)
        *error = _CreateError("-[ZEFileManager itemExistsAtURL:error:]", __LINE__,
                              platform::kPOSIXErrorDomain, errnum, nullptr, nullptr,
                              "lstat of %s failed: %s", url.path(), std::strerror(errnum));
    return false;
}

bool ZEFileManager::itemExistsAtURL(const FileURL& url) const {
    return itemExistsAtURL(url, nullptr);
}

bool ZEFileManager::itemDoesNotExistAtURL(const FileURL& url) const {
    struct stat st {};
    if (::lstat(url.path().c_str(), &st) == 0)
        return false;
    int errnum = errno;
    if (errnum == ENOENT)
        return true;
    ZELog(kZELogLevelError, "-[ZEFileManager itemDoesNotExistAtURL:]",
          "Failed to determine if %@ exists: %s", url.path(), std::strerror(errnum));
    return false;
}

} // namespace installhelper
