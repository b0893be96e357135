#pragma once

#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/Value.h"

#include <cstdint>

namespace crated {

class QRVClientConnection;

// Moving an item inside a system group container that the caller's signing grants it.
class QRVSharedContent {
public:
    // stageSharedContentForIdentifier:sourceRelativePath:destRelativePath:withError: the
    // destination URL, or null with the code in *error (left alone on success).
    static FileURL stageSharedContentForIdentifier(const QRVClientConnection& client,
                                                   const platform::Value& identifier,
                                                   const platform::Value& sourcePath,
                                                   const platform::Value& destPath,
                                                   uint64_t* error);
};

} // namespace crated
