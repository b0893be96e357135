#pragma once

#include "platform/foundation/Value.h"
#include "platform/fs/RemoveFile.h"

#include <cstdint>
#include <string>

namespace hoardtrim {

// What decides, file by file, whether a removal goes on.
struct RemovalContext {
    // A file's last path component -> its size in bytes; none to go by the other fields.
    const platform::Dictionary* sizesByFileName = nullptr;
    uint64_t neededBytes = 0;
    uint64_t deletedBytes = 0; // counted up by the removal
    bool autoPurgeCheck = false;
};

// Removes everything below path (which stays), each file as the context allows; without a
// context, everything.
void removeDirectoryContents(const char* path, RemovalContext* context);
// The same below a directory already open (not taken), named path in logs.
void removeDirectoryContents(int dirfd, const std::string& path, RemovalContext* context);

int removeErrorCallback(platform::fs::RemoveFileState& state, const char* path, void* context);
int removeConfirmCallback(platform::fs::RemoveFileState& state, const char* path, void* context);

} // namespace hoardtrim
