/*
 * Checks the capabilities an app requires against what the device answers, and returns the outcome
 * as a dictionary. The two accepted forms of the requirement are first turned into one list of
 * name and value pairs, so that a single loop can judge them. An app on the configured blacklist
 * is made to fail whatever the device answers. Malformed requirements give an error and no
 * dictionary, whereas a plain mismatch is a normal result.
 */
#include "installhelper/codesigning/ZECapabilitiesManager.h"

#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/devinfo/DeviceInformation.h"

#include <utility>
#include <vector>

using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kCheck = "-[ZECapabilitiesManager checkCapabilities:withOptions:error:]";

using Requirements = std::vector<std::pair<Value, Value>>; // name -> required value

// An array entry "wifi" becomes ("wifi", true); a dictionary entry {"wifi": false} keeps its
// value. Names from an array may still be non-strings here; the caller tests them. An empty
// collection gives an empty list, not nullopt.
std::optional<Requirements> requirementsOf(const Value& capabilities) {
    Requirements out;
    if (capabilities.isArray()) {
        for (const Value& name : capabilities.asArray())
            out.emplace_back(name, Value(true));
        return out;
    }
    if (capabilities.isDictionary()) {
        for (const auto& [name, required] : capabilities.asDictionary())
            out.emplace_back(Value(name), required);
        return out;
    }
    return std::nullopt;
}

// Options that are not a dictionary, or have no string identifier, leave the app not denied.
bool isDenied(const Value& options) {
    const Value* identifier = options.isDictionary() ? options.find("BQBundleIdentifier") : nullptr;
    if (!identifier || !identifier->isString() ||
        !installhelper::ZEGlobalConfiguration::sharedInstance().installationBlacklist().count(
            identifier->asString()))
        return false;
    installhelper::ZELog(kZELogLevelNotice, kCheck,
                         "App %@ is blacklisted; returning failure for capabilities match.",
                         identifier->asString());
    return true;
}

// Returns nullopt_t so that a caller can report the error and leave in one return statement.
std::nullopt_t malformed(platform::Error* error, int line, const char* text) {
    platform::setError(error, _CreateAndLogError(kCheck, line, ZEInstallerErrorDomain,
                                                 installhelper::kZEErrorMalformedRequiredCapabilities,
                                                 nullptr, nullptr, "%s", text));
    return std::nullopt;
}

} // namespace

ZECapabilitiesManager& ZECapabilitiesManager::defaultManager() {
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* manager = new ZECapabilitiesManager;
    return *manager;
}

std::optional<Dictionary> ZECapabilitiesManager::checkCapabilities(const Value& capabilities,
                                                                  const Value& options,
                                                                  platform::Error* error) const {
    auto requirements = requirementsOf(capabilities);
    if (!requirements)
        return malformed(error, __LINE__,
                         "WURequiredDeviceCapabilties in Info.plist does not have an array or "
                         "dictionary value.");
    bool denied = isDenied(options);
    Dictionary mismatched;
    for (const auto& [name, required] : *requirements) {
        // Tested before the denial, so a non-string name fails the whole check even for a
        // blacklisted app.
        if (!name.isString())
            return malformed(error, __LINE__,
                             "WURequiredDeviceCapabilties in Info.plist has a key that is not a "
                             "string");
        if (denied) {
            // The device is not asked; the reported value is made to contradict the requirement.
            // Required true gives false, and required false, or a value that is not a boolean,
            // gives true.
            mismatched[name.asString()] = !(required.isBool() && required.asBool());
            continue;
        }
        // A capability without an answer counts as false, so it satisfies a requirement of false
        // and fails a requirement of true.
        Value answer = QDCopyAnswer(name.asString()).value_or(Value(false));
        if (!(answer == required))
            mismatched[name.asString()] = answer;
    }
    // Comes before the test for mismatches because a denied app must fail even when it requires
    // nothing and the list is empty.
    if (denied)
        return Dictionary{{"CapabilitiesMatch", false},
                          {"MismatchedCapabilities", mismatched},
                          {"AppBlacklisted", true}};
    if (!mismatched.empty())
        return Dictionary{{"CapabilitiesMatch", false}, {"MismatchedCapabilities", mismatched}};
    return Dictionary{{"CapabilitiesMatch", true}};
}
