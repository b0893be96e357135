#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/log/Format.h"

// The app install conduit's error domain, its detail keys and its two builders.
inline constexpr const char* FRYErrorDomain = "FRYErrorDomain";
inline constexpr const char* FRYFunctionNameErrorKey = "FunctionName";
inline constexpr const char* FRYSourceFileLineErrorKey = "SourceFileLine";
inline constexpr const char* RemoveApplicationDataErrorDictionary =
    "RemoveApplicationDataErrorDictionary";

namespace appinstall {

// Codes of FRYErrorDomain; some travel to the phone, so their numbers are fixed.
enum FRYErrorCode : int64_t {
    kFRYErrorSuccess = 0,
    kFRYErrorGeneric = 1,
    kFRYErrorSocketWrite = 2,
    kFRYErrorSocketRead = 3,
    kFRYErrorConnectionEnded = 4,
    kFRYErrorCancelled = 6,
    kFRYErrorExtractionFailed = 9,
    kFRYErrorInsufficientSpace = 12,
    kFRYErrorSpaceUnavailable = 13,
    kFRYErrorUnexpectedMessage = 14,
    kFRYErrorMalformedMessage = 15,
    kFRYErrorDictionaryTooBig = 16,
    kFRYErrorInstallFailed = 17,
    kFRYErrorNoSuchApp = 19,
    kFRYErrorMissingKey = 20,
    kFRYErrorBadProfile = 23,
    kFRYErrorProfileInstallFailed = 24,
    kFRYErrorProfileRemoveFailed = 25,
    kFRYErrorTimedOut = 26,
    kFRYErrorNotEntitled = 27,
    kFRYErrorCapabilitiesMissing = 29,
    kFRYErrorCapabilityCheckFailed = 30,
    kFRYErrorDenied = 31,
    kFRYErrorRemoveDataFailed = 36,
};

// The description (the format's text, or strerror of the code), the function name and the
// line: exactly three details. Nothing is logged.
platform::Error FRYCreateErrorV(const char* function, int32_t line, const std::string& domain,
                                int64_t code, const char* format,
                                std::span<const platform::log::FormatArg> args);

// The details (copied) with the function name and line, which replace any there, and the
// underlying error when given. Only with a format is there a description, and a level-3 line
// "<line>: <description> (<underlying error>)".
platform::Error FRYCreateAndLogErrorV(const char* function, int32_t line, const std::string& domain,
                                      int64_t code, const platform::Error* underlying,
                                      const platform::Dictionary* details, const char* format,
                                      std::span<const platform::log::FormatArg> args);

} // namespace appinstall

template <class... Args>
platform::Error FRYCreateError(const char* function, int32_t line, const std::string& domain,
                               int64_t code, const char* format, const Args&... args) {
    return appinstall::FRYCreateErrorV(function, line, domain, code, format,
                                       platform::log::makeFormatArgs(args...));
}

template <class... Args>
platform::Error FRYCreateAndLogError(const char* function, int32_t line,
                                     const std::string& domain, int64_t code,
                                     const platform::Error* underlying,
                                     const platform::Dictionary* details, const char* format,
                                     const Args&... args) {
    return appinstall::FRYCreateAndLogErrorV(function, line, domain, code, underlying, details,
                                             format, platform::log::makeFormatArgs(args...));
}

using appinstall::FRYCreateAndLogErrorV;
using appinstall::FRYCreateErrorV;
