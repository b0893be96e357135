/*
 * Builds errors of one domain from a code alone, a code with a message, or a code with the error
 * that caused it.
 */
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

platform::Error SkyshotServicesError::withUnderlying(SkyshotServicesErrorCode code,
                                                     const platform::Error& underlying) {
    // The empty dictionary leaves out details; the cause is copied, so it may outlive the caller's
    // reference.
    return platform::Error(SkyshotServicesErrorDomain, code, {},
                           std::make_shared<const platform::Error>(underlying));
}

} // namespace stillforge
