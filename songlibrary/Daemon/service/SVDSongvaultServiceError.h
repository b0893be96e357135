#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>

// The service's own error domain, for index requests. Each error carries its words under
// "description", as clients read them, and as the localized description too.
namespace songvaultd {

inline constexpr const char* SVDSongvaultServiceErrorDomain = "SVDSongvaultServiceErrorDomain";
inline constexpr const char* SVDSongvaultServiceErrorDescriptionKey = "description";

enum SVDSongvaultServiceErrorCode : int64_t {
    SVDSongvaultServiceErrorInvalidBundleID = 1001,
    SVDSongvaultServiceErrorEmptyIdentifiers = 1002,
    SVDSongvaultServiceErrorRemovedApp = 1003,
};

inline platform::Error songvaultServiceError(SVDSongvaultServiceErrorCode code) {
    const char* words = code == SVDSongvaultServiceErrorInvalidBundleID
                            ? "A bundle id is required to process the index update"
                        : code == SVDSongvaultServiceErrorEmptyIdentifiers
                            ? "Identifiers array has zero entries"
                            : "Indexing requested for an app that has been removed";
    return platform::Error(SVDSongvaultServiceErrorDomain, code,
                           platform::Dictionary{{SVDSongvaultServiceErrorDescriptionKey, words},
                                                {platform::kErrorDescriptionKey, words}});
}

} // namespace songvaultd
