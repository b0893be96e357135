/*
 * Converts an identity to and from the dictionary that gets signed, and answers questions about
 * its entitlements. payload() and fromPayload() share the four key names below, so a change to one
 * direction needs the same change in the other. fromPayload() refuses a value of the wrong type
 * instead of falling back to a default, while the entitlement queries report no errors: a missing
 * name simply reads as null or false.
 */
#include "platform/codesign/CodeSigningIdentity.h"

#include "platform/codesign/CodeSigningError.h"

#include <algorithm>

namespace platform::codesign {

static constexpr const char* kIdentifierKey = "Identifier";
static constexpr const char* kEntitlementsKey = "Entitlements";
static constexpr const char* kPlatformBinaryKey = "PlatformBinary";
static constexpr const char* kXOSliceOffsetKey = "XOSliceOffset";

Value CodeSigningIdentity::entitlement(const std::string& name) const {
    auto it = entitlements.find(name);
    return it == entitlements.end() ? Value() : it->second;
}

bool CodeSigningIdentity::hasBooleanEntitlement(const std::string& name) const {
    auto it = entitlements.find(name);
    return it != entitlements.end() && it->second.isBool() && it->second.asBool();
}

bool CodeSigningIdentity::entitlementContainsString(const std::string& name,
                                                    const std::string& value) const {
    auto it = entitlements.find(name);
    if (it == entitlements.end())
        return false;
    const Value& v = it->second;
    // Strings are compared whole, so "a.b" does not match "a.b.c". In an array, items that are not
    // strings are passed over and the rest still count.
    if (v.isString())
        return v.asString() == value;
    if (!v.isArray())
        return false;
    const Array& items = v.asArray();
    return std::any_of(items.begin(), items.end(), [&](const Value& item) {
        return item.isString() && item.asString() == value;
    });
}

Value CodeSigningIdentity::payload() const {
    Dictionary payload{{kIdentifierKey, identifier}, {kEntitlementsKey, entitlements}};
    // Both keys are left out when unset, and fromPayload() then keeps the member defaults, false
    // and no offset. An offset of 0 is still written, because the test is on the optional and not
    // on its number.
    if (platformBinary)
        payload[kPlatformBinaryKey] = true;
    if (xoSliceOffset)
        payload[kXOSliceOffsetKey] = *xoSliceOffset;
    return payload;
}

Result<CodeSigningIdentity> CodeSigningIdentity::fromPayload(const Value& payload) {
    auto bad = [](const std::string& what) {
        return codesignError(CodeSigningErrorCode::MalformedSignature, "bad payload: " + what);
    };
    if (!payload.isDictionary())
        return bad("not a dictionary");
    const Value* identifier = payload.find(kIdentifierKey);
    if (!identifier || !identifier->isString() || identifier->asString().empty())
        return bad("no identifier");
    const Value* entitlements = payload.find(kEntitlementsKey);
    if (!entitlements || !entitlements->isDictionary())
        return bad("no entitlements dictionary");
    CodeSigningIdentity identity{identifier->asString(), entitlements->asDictionary()};
    if (const Value* platform = payload.find(kPlatformBinaryKey)) {
        if (!platform->isBool())
            return bad("platform-binary mark is no boolean");
        identity.platformBinary = platform->asBool();
    }
    if (const Value* offset = payload.find(kXOSliceOffsetKey)) {
        // A signed integer passes only when it is not negative: 4096 is accepted and -1 refused,
        // so asUInt() is not asked to convert a negative number.
        if (!offset->isInteger() || (offset->isInt() && offset->asInt() < 0))
            return bad("XO slice offset is no unsigned integer");
        identity.xoSliceOffset = offset->asUInt();
    }
    return identity;
}

} // namespace platform::codesign
