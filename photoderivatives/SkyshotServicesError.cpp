#include "photoderivatives/SkyshotServicesError.h"

namespace stillforge {

platform::Error SkyshotServicesError::make(SkyshotServicesErrorCode code,
                                           const std::string& message) {
    return platform::Error::withDescription(SkyshotServicesErrorDomain, code, message);
}

platform::Error SkyshotServicesError::make(SkyshotServicesErrorCode code) {
    return platform::Error(SkyshotServicesErrorDomain, code);
}

platform::Error SkyshotServicesError::inputMissing() {
    return make(SkyshotServicesErrorInputMissing, "Input file does not exist");
}

} // namespace stillforge
