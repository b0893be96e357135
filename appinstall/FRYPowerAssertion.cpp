#include "appinstall/FRYPowerAssertion.h"

#include "appinstall/FRYLog.h"
#include "platform/nearfield/DKPMAssertion.h"

namespace appinstall {

std::unique_ptr<FRYPowerAssertion> FRYPowerAssertion::initWithName(const std::string& name,
                                                                   const std::string& description,
                                                                   uint64_t timeoutSeconds) {
    uint32_t id = 0;
    int rc = DKPMAssertionCreateWithDescription(kDKPMAssertionTypePreventUserIdleSystemSleep, name,
                                                description, std::nullopt, std::nullopt,
                                                double(timeoutSeconds), std::nullopt, &id);
    if (rc != kDKPMReturnSuccess) {
        FRYLog(kFRYLogLevelError, "-[FRYPowerAssertion initWithName:description:timeoutSeconds:]",
               "DKPMAssertionCreateWithDescription returned %d", rc);
        return nullptr;
    }
    return std::unique_ptr<FRYPowerAssertion>(new FRYPowerAssertion(id));
}

FRYPowerAssertion::~FRYPowerAssertion() {
    if (!assertion_)
        return;
    int rc = DKPMAssertionRelease(assertion_);
    if (rc != kDKPMReturnSuccess)
        FRYLog(kFRYLogLevelError, "-[FRYPowerAssertion dealloc]", "DKPMAssertionRelease returned %d",
               rc);
}

} // namespace appinstall
