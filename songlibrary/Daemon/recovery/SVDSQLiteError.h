#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace songvaultd {

inline constexpr const char* kJXSQLiteErrorDomain = "JXSQLiteErrorDomain";

// SQLite's result code with the step's words.
inline platform::Error sqliteErrorWithCode(int code, const std::string& description) {
    return platform::Error::withDescription(kJXSQLiteErrorDomain, code, description);
}

} // namespace songvaultd
