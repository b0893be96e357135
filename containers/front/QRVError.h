#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/log/Format.h"

// The daemon's error objects: one builder records where each error was made and may log it.
namespace crated {

inline constexpr const char* kQRVErrorDomain = "QRVErrorDomain";

// Codes of kQRVErrorDomain; each use names its own message.
enum QRVErrorCode : int64_t {
    kQRVErrorCannotRemoveOrMoveAside = 4,
    kQRVErrorTransientMoveFailed = 5,
    kQRVErrorSubdirectoryFailed = 6,
    kQRVErrorStagingCreateFailed = 7,
    kQRVErrorStagingMoveFailed = 8,
    kQRVErrorStagingCleanupFailed = 9,
    kQRVErrorInvalidPath = 10,
    kQRVErrorInvalidArguments = 11,
    kQRVErrorPlistReadFailed = 12,
    kQRVErrorReplaceStagingFailed = 14,
    kQRVErrorReplaceMoveFailed = 15,
    kQRVErrorDeathRowDestroyFailed = 17,
    kQRVErrorNotFound = 21,
    kQRVErrorReplaceSelf = 22,
    kQRVErrorReplaceClassMismatch = 23,
    kQRVErrorNoInfoValue = 24,
    kQRVErrorAlreadyExists = 27,
    kQRVErrorDeleteFailed = 28,
    kQRVErrorInvalidMetadata = 29,
    kQRVErrorInvalidReplaceEntry = 33,
    kQRVErrorPlistWriteFailed = 34,
    kQRVErrorReplaceFileInvalid = 35,
    kQRVErrorRemoveFailed = 36,
    kQRVErrorInvalidArgument = 38,
    kQRVErrorException = 40,
    kQRVErrorDeathRowMoveFailed = 41,
    kQRVErrorCacheRebuildFailed = 43,
    kQRVErrorCacheStale = 44,
    kQRVErrorCacheAddFailed = 45,
    kQRVErrorCacheRemoveFailed = 46,
    kQRVErrorInvalidCacheInput = 47,
    kQRVErrorRenameToUUIDFailed = 48,
    kQRVErrorInvalidCommand = 49,
    kQRVErrorNotEntitled = 55,
    kQRVErrorReplaceUserMismatch = 56,
    kQRVErrorMappingLengthMismatch = 60,
    kQRVErrorProtectionLocked = 61,
    kQRVErrorOwnerChangeFailed = 62,
    kQRVErrorACLFailed = 63,
    kQRVErrorSharedContentMoveFailed = 64,
    kQRVErrorCodeSigningDatabase = 66,
    kQRVErrorNoCodeSigningEntry = 67,
    kQRVErrorUnexpectedRowCount = 68,
    kQRVErrorProtectionSuperseded = 69,
    kQRVErrorNoUserManagedAssetsPath = 71,
};

// The success value of an error-code out-parameter; callers preset it.
inline constexpr uint64_t kQRVErrorCodeSuccess = 1;

// The code as it leaves an operation or reaches a client: the signed code sign-extended.
inline uint64_t QRVErrorCodeOf(const platform::Error& error) {
    return static_cast<uint64_t>(error.code());
}

// Stores the error's code in an optional out-parameter.
inline void QRVSetErrorCode(uint64_t* out, const platform::Error& error) {
    if (out)
        *out = QRVErrorCodeOf(error);
}

platform::Error QRVCreateErrorV(const char* function, int line, const std::string& domain,
                                int64_t code, const platform::Error* underlying,
                                const platform::Dictionary* userInfo, int log, const char* format,
                                std::span<const platform::log::FormatArg> args);

// An error in `domain` with user info copied from `userInfo` (may be null), the underlying
// error (may be null), the description from `format` (may be null) and "FunctionName" and
// "SourceFileLine". With log 1 and a format, the description is logged at level 3 under
// `function`. Call it as QRVCreateError(QRV_SITE, ...).
template <class... Args>
platform::Error QRVCreateError(const char* function, int line, const std::string& domain,
                               int64_t code, const platform::Error* underlying,
                               const platform::Dictionary* userInfo, int log, const char* format,
                               const Args&... args) {
    return QRVCreateErrorV(function, line, domain, code, underlying, userInfo, log, format,
                           platform::log::makeFormatArgs(args...));
}

platform::Error QRVCreatePOSIXErrorV(const char* function, int line, int errnum,
                                     const char* format,
                                     std::span<const platform::log::FormatArg> args);

// An error of the POSIX domain with code `errnum`; never logged.
template <class... Args>
platform::Error QRVCreatePOSIXError(const char* function, int line, int errnum,
                                    const char* format, const Args&... args) {
    return QRVCreatePOSIXErrorV(function, line, errnum, format,
                                platform::log::makeFormatArgs(args...));
}

} // namespace crated

// The function name and line every builder call records.
#define QRV_SITE __PRETTY_FUNCTION__, __LINE__
