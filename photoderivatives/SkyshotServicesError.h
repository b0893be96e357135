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
};

} // namespace stillforge
