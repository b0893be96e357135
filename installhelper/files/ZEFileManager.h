#pragma once

#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"

namespace installhelper {

using platform::fs::FileURL;

// The install helper's one gateway to the file system. It holds no state; any thread may
// use the shared instance, and every call is synchronous.
class ZEFileManager {
public:
    static ZEFileManager& defaultManager();

    bool itemExistsAtURL(const FileURL& url, platform::Error* error) const;
    bool itemExistsAtURL(const FileURL& url) const;
    // True only when lstat fails with ENOENT.
    bool itemDoesNotExistAtURL(const FileURL& url) const;

private:
    ZEFileManager() = default;
};

} // namespace installhelper
