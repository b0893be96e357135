#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Power-management assertions as the daemons ask for them, over the recorder of
// PowerAssertion.h: tests see what is held.
inline constexpr int kDKPMReturnSuccess = 0;
inline constexpr int kDKPMReturnError = 1;
inline constexpr const char* kDKPMAssertionTypePreventUserIdleSystemSleep =
    "PreventUserIdleSystemSleep";

// A timeout of 0 holds the assertion until it is released. kDKPMReturnSuccess and the id,
// else kDKPMReturnError.
int DKPMAssertionCreateWithDescription(const std::string& type, const std::string& name,
                                       const std::optional<std::string>& details,
                                       const std::optional<std::string>& humanReadableReason,
                                       const std::optional<std::string>& localizationBundlePath,
                                       double timeout,
                                       const std::optional<std::string>& timeoutAction,
                                       uint32_t* assertionID);
int DKPMAssertionRelease(uint32_t assertionID);
