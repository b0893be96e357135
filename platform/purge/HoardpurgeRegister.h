#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// How an owner of purgeable data offers it to the purge service. A registration serves a
// dictionary service of its name for the life of the process (see HoardpurgeRegistration).
namespace platform::purge {

// A purgeable or purge request: the operation info's "HOARD_PURGE_URGENCY" (0 when absent)
// and the info; the answer, or none to leave the operation out of the reply.
using HoardpurgeUrgencyCallback =
    std::function<std::optional<Dictionary>(int64_t urgency, const Dictionary& info)>;
using HoardpurgeNotificationCallback = std::function<void(const Dictionary& info)>;
// A whole request ({"HOARD_PURGE_OPERATIONS": ...}) in, the whole reply out.
using HoardpurgeRequestCallback = std::function<Dictionary(const Dictionary& request)>;

// The urgency form. It needs the caller to hold kHoardpurgeServiceEntitlement. The reply
// holds each answered operation under its name; the places taking nullptr are those this
// service offers nothing for. False when the name cannot be served.
bool HoardpurgeRegister(const std::string& name, std::nullptr_t,
                        HoardpurgeUrgencyCallback purgeable, HoardpurgeUrgencyCallback purge,
                        std::nullptr_t, std::nullptr_t,
                        HoardpurgeNotificationCallback notification);

// The request form. The caller must hold every entitlement listed under
// "HOARD_PURGE_REQUIRED_ENTITLEMENTS" of the registration info (kHoardpurgeServiceEntitlement
// without a list). False when the name cannot be served.
bool HoardpurgeRegisterCallback(const std::string& name, const Dictionary& registrationInfo,
                                HoardpurgeRequestCallback callback);

} // namespace platform::purge
