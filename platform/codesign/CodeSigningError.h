#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace platform::codesign {

inline constexpr const char* kCodeSigningErrorDomain = "CodeSigningErrorDomain";

// Why an executable has no identity. Callers mostly only need "not verified"; the codes
// tell a log reader which check refused it.
enum class CodeSigningErrorCode : int64_t {
    Unsigned = 1,      // no signature section
    MalformedFile = 2, // not an ELF64 file we can read, or its headers are out of bounds
    MalformedSignature = 3,
    Altered = 4,      // content hash does not match
    BadSignature = 5, // not signed by this key
    KeyUnavailable = 6,
    Io = 7,
    SigningFailed = 8,
    ForeignCode = 9, // the process runs code its signature does not cover
};

inline Error codesignError(CodeSigningErrorCode code, const std::string& description) {
    return Error::withDescription(kCodeSigningErrorDomain, int64_t(code), description);
}

} // namespace platform::codesign
