#include "platform/nearfield/DKPMAssertion.h"

#include "platform/nearfield/PowerAssertion.h"

// An assertion's level when held.
static constexpr int kAssertionOn = 255;

int DKPMAssertionCreateWithDescription(const std::string& type, const std::string& name,
                                       const std::optional<std::string>&,
                                       const std::optional<std::string>&,
                                       const std::optional<std::string>&, double timeout,
                                       const std::optional<std::string>&, uint32_t* assertionID) {
    if (timeout < 0)
        return kDKPMReturnError;
    return platform::nearfield::createPowerAssertion(type, kAssertionOn, name, assertionID)
               ? kDKPMReturnSuccess
               : kDKPMReturnError;
}

int DKPMAssertionRelease(uint32_t assertionID) {
    return platform::nearfield::releasePowerAssertion(assertionID) ? kDKPMReturnSuccess
                                                                   : kDKPMReturnError;
}
