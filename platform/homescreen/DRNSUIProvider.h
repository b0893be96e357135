#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

class DRNSUITriggerRegistration;

// What answers a UI trigger: a test aid the home screen's trigger facility calls by name.
class DRNSUIProvider {
public:
    // Success and, on failure, why.
    using Completion = std::function<void(bool, std::optional<std::string>)>;

    virtual ~DRNSUIProvider() = default;
    virtual void requestUITriggerWithRegistration(DRNSUITriggerRegistration& registration,
                                                  const std::string& triggerName,
                                                  const platform::Dictionary& parameters,
                                                  const std::string& reason,
                                                  Completion completion) = 0;
};
