#include "platform/codesign/CodeSigningIdentity.h"

#include "platform/codesign/CodeSigningError.h"

#include <algorithm>

namespace platform::codesign {

static constexpr const char* kIdentifierKey = "Identifier";
static constexpr const char* kEntitlementsKey = "Entitlements";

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
    return Dictionary{{kIdentifierKey, identifier}, {kEntitlementsKey, entitlements}};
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
    return CodeSigningIdentity{identifier->asString(), entitlements->asDictionary()};
}

} // namespace platform::codesign
