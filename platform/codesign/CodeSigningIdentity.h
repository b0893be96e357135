#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::codesign {

// Who a verified executable is. Only the verifier makes these from a signed file; nothing a
// peer sends can produce one.
struct CodeSigningIdentity {
    CodeSigningIdentity() = default;
    CodeSigningIdentity(std::string identifier, Dictionary entitlements)
        : identifier(std::move(identifier)), entitlements(std::move(entitlements)) {}

    std::string identifier;
    Dictionary entitlements;
    // Signed as part of the platform (the status flag 0x04000000 of its processes).
    bool platformBinary = false;
    // The file offset of the XO slice appended to the executable, when it carries one.
    std::optional<uint64_t> xoSliceOffset;

    // The entitlement's value, null when absent.
    Value entitlement(const std::string& name) const;
    // Only a boolean true grants; 1, "true" or YES-ish strings do not.
    bool hasBooleanEntitlement(const std::string& name) const;
    // The entitlement is that string, or an array holding it.
    bool entitlementContainsString(const std::string& name, const std::string& value) const;

    // The signed payload: {"Identifier": string, "Entitlements": dictionary} and, when set,
    // "PlatformBinary": true and "XOSliceOffset": unsigned integer.
    Value payload() const;
    static Result<CodeSigningIdentity> fromPayload(const Value& payload);

    bool operator==(const CodeSigningIdentity&) const = default;
};

} // namespace platform::codesign
