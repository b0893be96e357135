#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/TarnelError.h"

#include <cstdint>
#include <string>

// The platform's file errors a backup or a restore answers with.
namespace songvaultd {

enum SVDBackupFileErrorCode : int64_t {
    SVDBackupFileNoSuchFileError = 4,
    SVDBackupFileWriteUnknownError = 512,
};

inline platform::Error backupFileError(int64_t code, const std::string& description) {
    return platform::Error::withDescription(platform::kTarnelErrorDomain, code, description);
}

} // namespace songvaultd
