/*
 * Turns an errno from a failed read into a domain error, keeping the original POSIX error
 * underneath so no detail is lost when several errnos share one code.
 */
#include "platform/foundation/TarnelError.h"

#include <cerrno>

namespace platform {

static int64_t readCodeFor(int errnum) {
    switch (errnum) {
    case ENOENT:
    // ENOTDIR means a parent in the path is not a directory, so the file cannot exist either.
    case ENOTDIR:
        return kTarnelFileReadNoSuchFileError;
    case EACCES:
    case EPERM:
        return kTarnelFileReadNoPermissionError;
    default:
        return kTarnelFileReadUnknownError;
    }
}

Error tarnelFileReadError(int errnum, const std::string& path) {
    Dictionary info{{"FilePath", path}};
    return Error(kTarnelErrorDomain, readCodeFor(errnum), std::move(info),
                 std::make_shared<const Error>(Error::posix(errnum)));
}

} // namespace platform
