#include "installhelper/bundles/ZEBundle.h"
#include "installhelper/codesigning/ZECapabilitiesManager.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/devinfo/DeviceInformation.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace installhelper {

namespace {

constexpr const char* kThinningFunction = "-[ZEBundle thinningMatchesCurrentDeviceWithError:]";

// Compares two runs of digits by value, ignoring leading zeros.
int compareDigitRuns(std::string_view a, std::string_view b) {
    auto strip = [](std::string_view s) {
        size_t i = s.find_first_not_of('0');
        return i == std::string_view::npos ? std::string_view() : s.substr(i);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

size_t digitRunEnd(const std::string& s, size_t i) {
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

std::optional<int64_t> integerValue(const platform::Value& v) {
    if (v.isInteger() || v.isDouble())
        return v.asInt();
    if (!v.isString())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v.asString().c_str(), &end, 10);
    if (end == v.asString().c_str() || errno != 0)
        return std::nullopt;
    return n;
}

bool containsString(const platform::Array& list, const std::string& s) {
    return std::any_of(list.begin(), list.end(),
                       [&](const platform::Value& v) { return v.isString() && v.asString() == s; });
}

template <class... Args>
bool fail(platform::Error* error, bool logged, const char* function, int line, int64_t code,
          const char* legacy, const char* format, const Args&... args) {
    platform::Dictionary details;
    if (legacy)
        details = ZELegacyDetails(legacy);
    const platform::Dictionary* d = legacy ? &details : nullptr;
    platform::setError(error, logged ? _CreateAndLogError(function, line, ZEInstallerErrorDomain, code,
                                                          nullptr, d, format, args...)
                                     : _CreateError(function, line, ZEInstallerErrorDomain, code,
                                                    nullptr, d, format, args...));
    return false;
}

} // namespace

int ZECompareVersionStrings(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = std::isdigit(static_cast<unsigned char>(a[i]));
        bool db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            size_t ei = digitRunEnd(a, i), ej = digitRunEnd(b, j);
            int c = compareDigitRuns(std::string_view(a).substr(i, ei - i),
                                     std::string_view(b).substr(j, ej - j));
            if (c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size())
        return 0;
    return i == a.size() ? -1 : 1;
}

bool ZEBundle::isApplicableToOSVersion(const std::string& version, platform::Error* error) {
    std::optional<std::string> minimum = minimumOSVersion();
    if (!minimum)
        return true;
    if (isCompatibleWithDeviceFamily(4) && minimum->compare(0, 3, "8.2") == 0)
        return true;
    if (ZECompareVersionStrings(version, *minimum) < 0)
        return fail(error, false, "-[ZEBundle isApplicableToOSVersion:error:]", __LINE__,
                    kZEErrorDeviceOSVersionTooLow, "DeviceOSVersionTooLow",
                    "The system version is lower than the minimum OS version specified for bundle at %@. Have %@; need %@",
                    bundleURL().path(), version, *minimum);
    return true;
}

bool ZEBundle::isApplicableToCurrentOSVersionWithError(platform::Error* error) {
    std::optional<platform::Value> version = QDCopyAnswer("ProductVersion");
    if (!version || !version->isString())
        return fail(error, true, "-[ZEBundle isApplicableToCurrentOSVersionWithError:]", __LINE__,
                    kZEErrorGeneric, nullptr, "Could not get the product version from MobileQuiddex.");
    return isApplicableToOSVersion(version->asString(), error);
}

bool ZEBundle::isApplicableToCurrentDeviceFamilyWithError(platform::Error* error) {
    static constexpr const char* kFn = "-[ZEBundle isApplicableToCurrentDeviceFamilyWithError:]";
    if (ZEGlobalConfiguration::sharedInstance().skipDeviceFamilyCheck() || !deviceFamilies())
        return true;
    std::optional<platform::Value> families = QDCopyAnswer("SupportedDeviceFamilies");
    if (!families || !families->isArray())
        return fail(error, true, kFn, __LINE__, kZEErrorDeviceFamilyNotSupported,
                    "DeviceFamilyNotSupported", "Couldn't fetch list of supported device families.");
    for (const platform::Value& family : families->asArray()) {
        std::optional<int64_t> n = integerValue(family);
        if (n && isCompatibleWithDeviceFamily(*n))
            return true;
    }
    return fail(error, true, kFn, __LINE__, kZEErrorDeviceFamilyNotSupported, "DeviceFamilyNotSupported",
                "This app was not built to support this device family");
}

bool ZEBundle::isApplicableToCurrentDeviceCapabilitiesWithError(platform::Error* error) {
    const platform::Value* required = infoValue("WURequiredDeviceCapabilities");
    if (!required)
        return true;
    auto result = ZECapabilitiesManager::defaultManager().checkCapabilities(*required, platform::Value(),
                                                                            error);
    if (!result)
        return false;
    const platform::Value* match = platform::get<platform::Value>(*result, "CapabilitiesMatch");
    if (match && match->isNumber() && match->asBool())
        return true;
    return fail(error, false, "-[ZEBundle isApplicableToCurrentDeviceCapabilitiesWithError:]", __LINE__,
                kZEErrorCapabilitiesMismatch, nullptr, "Device capabilities do not match requirements: %@",
                platform::Value(*result));
}

bool ZEBundle::thinningMatchesCurrentDeviceWithError(platform::Error* error) {
    const platform::Array* list = supportedDevices();
    ZEGlobalConfiguration& config = ZEGlobalConfiguration::sharedInstance();
    if (!list || config.skipThinningCheck())
        return true;
    if (!shared::ZEArrayContainsOnlyClass(platform::Value(*list), shared::ZEClass::String))
        return fail(error, true, kThinningFunction, __LINE__, kZEErrorInvalidSupportedDevices,
                    "InvalidSupportedDevices",
                    "SupportedDevices Info.plist key does not contain only string values.");
    std::optional<platform::Value> product = QDCopyAnswer(platform::devinfo::kDevinfoRoleProductTypeHashed);
    if (!product || !product->isString())
        return fail(error, true, kThinningFunction, __LINE__, kZEErrorGeneric, nullptr,
                    "QDCopyAnswer for kQDOProductType returned NULL");
    if (containsString(*list, product->asString()))
        return true;
    std::optional<platform::Value> traits = QDCopyAnswer(platform::devinfo::kDevinfoRoleArtworkTraits);
    if (traits && traits->isDictionary()) {
        const std::string* fallback = platform::get<std::string>(traits->asDictionary(),
                                                                 "CompatibleDeviceFallback");
        if (fallback && containsString(*list, *fallback)) {
            ZELog(kZELogLevelDebug, kThinningFunction, "Matched thinning based on fallback %@", *fallback);
            return true;
        }
        ZELog(kZELogLevelDebug, kThinningFunction, "Fallback %@ did not match supported devices.",
              fallback ? platform::Value(*fallback) : platform::Value());
    } else {
        ZELog(kZELogLevelDebug, kThinningFunction, "Failed to get artwork traits from quiddex.");
    }
    std::optional<std::string> override = config.alternateThinningModelIdentifier();
    if (override && containsString(*list, *override)) {
        ZELog(kZELogLevelDebug, kThinningFunction, "Matched thinning based on defaults override %@",
              *override);
        return true;
    }
    ZELog(kZELogLevelDebug, kThinningFunction, "Defaults override %@ did not match supported devices.",
          override ? platform::Value(*override) : platform::Value());
    return fail(error, true, kThinningFunction, __LINE__, kZEErrorDeviceNotSupportedByThinning,
                "DeviceNotSupportedByThinning", "Device %@ not in SupportedDevices list for %@ : %@",
                product->asString(), identifier().value_or(""), platform::Value(*list));
}

} // namespace installhelper
