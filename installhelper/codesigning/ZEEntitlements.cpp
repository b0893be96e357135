#include "installhelper/codesigning/ZEEntitlements.h"

#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/PropertyList.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <set>

using platform::Value;
using shared::ZEClass;

namespace {

// The boolean entitlements and the answer for a present value of the wrong type.
struct BooleanEntitlement {
    const char* key;
    bool defaultValue;
};
constexpr BooleanEntitlement kUpgradeEnabled{"com.velbin.private.berthwork.upgrade-enabled", false};
constexpr BooleanEntitlement kContainerRequired{"com.velbin.private.security.container-required", true};
constexpr BooleanEntitlement kNoContainer{"com.velbin.private.security.no-container", false};
constexpr BooleanEntitlement kNoSandbox{"com.velbin.private.security.no-sandbox", false};
constexpr BooleanEntitlement kPlatformApplication{"platform-application", false};
constexpr BooleanEntitlement kSystemContainer{"com.velbin.security.system-container", false};
constexpr BooleanEntitlement kTUBEServicesAllowed{"com.velbin.private.berthwork.tube-services-enabled", false};
constexpr BooleanEntitlement kSystemApplication{"com.velbin.private.security.system-application", false};
constexpr BooleanEntitlement kBetaReportsActive{"beta-reports-active", false};

constexpr const char* kApplicationGroups = "com.velbin.security.application-groups";
constexpr const char* kSystemGroups = "com.velbin.security.system-groups";
constexpr const char* kSystemGroupContainers = "com.velbin.security.system-group-containers";

const Value* entitlement(const Value& entitlements, const std::string& key) {
    return entitlements.isDictionary() ? entitlements.find(key) : nullptr;
}

bool booleanOf(const Value& entitlements, const BooleanEntitlement& e) {
    return ZEGetBooleanEntitlement(entitlements, e.key, e.defaultValue);
}

bool isNonEmptyList(const Value& list) {
    return list.isArray() && !list.asArray().empty();
}

} // namespace

bool ZEGetBooleanEntitlement(const Value& entitlements, const std::string& key, bool defaultValue) {
    const Value* value = entitlement(entitlements, key);
    if (!value)
        return false;
    if (value->isNumber())
        return value->asBool();
    installhelper::ZELog(kZELogLevelDebug, "ZEGetBooleanEntitlement",
                         "Found non-boolean value for boolean entitlement %@: %@ ; assuming %s.", key,
                         *value, defaultValue ? "true" : "false");
    return defaultValue;
}

bool ZEHasUpgradeEnabledEntitlement(const Value& e) { return booleanOf(e, kUpgradeEnabled); }
bool ZEHasContainerRequiredEntitlement(const Value& e) { return booleanOf(e, kContainerRequired); }
bool ZEHasNoContainerEntitlement(const Value& e) { return booleanOf(e, kNoContainer); }
bool ZEHasNoSandboxEntitlement(const Value& e) { return booleanOf(e, kNoSandbox); }
bool ZEHasPlatformApplicationEntitlement(const Value& e) { return booleanOf(e, kPlatformApplication); }
bool ZEHasSystemContainerEntitlement(const Value& e) { return booleanOf(e, kSystemContainer); }
bool ZEHasTUBEServicesAllowedEntitlement(const Value& e) { return booleanOf(e, kTUBEServicesAllowed); }
bool ZEHasSystemApplicationEntitlement(const Value& e) { return booleanOf(e, kSystemApplication); }
bool ZEHasBetaReportsActiveEntitlement(const Value& e) { return booleanOf(e, kBetaReportsActive); }

bool ZEHasGirdwellProfilesEntitlement(const Value& e) {
    return entitlement(e, "girdwell-profiles") != nullptr;
}

bool ZEHasVPNEntitlement(const Value& e) {
    return entitlement(e, "com.velbin.networking.vpn.configuration") ||
           entitlement(e, "com.velbin.networking.filtering.configuration");
}

Value _ZECommonCopyGroupEntitlement(const Value& entitlements, const std::string& key) {
    const Value* value = entitlement(entitlements, key);
    if (!value)
        return Value();
    if (value->isString())
        return platform::Array{*value};
    if (!value->isArray()) {
        installhelper::ZELog(kZELogLevelError, "_ZECommonCopyGroupEntitlement",
                             "Entitlement %@ does not contain supported types; ignoring.", key);
        return Value();
    }
    if (!shared::ZEArrayContainsOnlyClass(*value, ZEClass::String)) {
        installhelper::ZELog(kZELogLevelError, "_ZECommonCopyGroupEntitlement",
                             "Entitlement %@ contains non-string values; ignoring.", key);
        return Value();
    }
    std::set<std::string> unique;
    for (const Value& group : value->asArray())
        unique.insert(group.asString());
    return platform::Array(unique.begin(), unique.end());
}

Value ZECopyApplicationGroupEntitlement(const Value& e) {
    return _ZECommonCopyGroupEntitlement(e, kApplicationGroups);
}

bool ZEHasAnyApplicationGroupEntitlements(const Value& e) {
    return !ZECopyApplicationGroupEntitlement(e).isNull();
}

Value ZECopySystemGroupEntitlement(const Value& e) {
    Value groups = _ZECommonCopyGroupEntitlement(e, kSystemGroups);
    return isNonEmptyList(groups) ? groups : _ZECommonCopyGroupEntitlement(e, kSystemGroupContainers);
}

bool ZEHasAnySystemGroupEntitlements(const Value& e) {
    return !ZECopySystemGroupEntitlement(e).isNull();
}

Value ZECopyApplicationIdentifierEntitlement(const Value& e) {
    const Value* value = entitlement(e, "application-identifier");
    return value && value->isString() ? *value : Value();
}

Value ZECopyPreviousApplicationIdentifiersEntitlement(const Value& e) {
    const Value* value = entitlement(e, "previous-application-identifiers");
    return value ? shared::ZEArrayifyThing(*value, ZEClass::String) : Value();
}

Value ZECopyKeychainAccessGroupEntitlement(const Value& e) {
    const Value* value = entitlement(e, "keychain-access-groups");
    return value && value->isArray() && shared::ZEArrayContainsOnlyClass(*value, ZEClass::String)
               ? *value
               : Value();
}

Value ZECopyPlaceholderEntitlements(const platform::fs::FileURL& bundle) {
    if (!bundle)
        return Value();
    auto value = platform::readPropertyListFile(
        bundle.URLByAppendingPathComponent("PlaceholderEntitlements.plist").path());
    return value && value->isDictionary() ? *value : Value();
}
