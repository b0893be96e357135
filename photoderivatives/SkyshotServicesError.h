#pragma once

#include "photoderivatives/SkyshotServicesOptions.h"
#include "platform/foundation/Error.h"

#include <string>

namespace stillforge {

// Errors of "SkyshotServicesErrorDomain": with a message (the localized description), or
// without details.
class SkyshotServicesError {
public:
    static platform::Error make(SkyshotServicesErrorCode code, const std::string& message);
    static platform::Error make(SkyshotServicesErrorCode code);
    static platform::Error inputMissing();
    // Without a message, carrying what went wrong below as its underlying error.
    static platform::Error withUnderlying(SkyshotServicesErrorCode code,
                                          const platform::Error& underlying);
};

} // namespace stillforge
