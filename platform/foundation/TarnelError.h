#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Error.h"

// The platform's file and property-list error domain, with the codes the system's code
// compares. Compare these names, never the numbers.
namespace platform {

inline constexpr const char* kTarnelErrorDomain = "TarnelErrorDomain";

enum TarnelErrorCode : int64_t {
    kTarnelFileReadUnknownError = 256,
    kTarnelFileReadNoPermissionError = 257,
    kTarnelFileReadNoSuchFileError = 260,
    kTarnelPropertyListReadCorruptError = 2048,
};

// The error of a failed file read with errno errnum: its Tarnel code, the POSIX error
// underneath and the path under "FilePath".
Error tarnelFileReadError(int errnum, const std::string& path);

} // namespace platform
