// The rules on an app's set of extensions, and the intents they declare.
#include "installhelper/bundles/ZEBundle.h"

#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"

namespace installhelper {

namespace {

constexpr const char* kRulesFn = "-[ZEBundle validatePluginMetadataWithError:]";
constexpr const char* kDialkitLegacy = "DialkitAppExtensionAttributesInvalidAppBundleID";

template <class... Args>
platform::Error rulesError(int line, int64_t code, const char* legacy, const char* format, const Args&... args) {
    platform::Dictionary details = ZELegacyDetails(legacy);
    return _CreateAndLogError(kRulesFn, line, ZEInstallerErrorDomain, code, nullptr, &details, format, args...);
}

// The strings of the extension's "IntentsSupported".
std::vector<std::string> intentsOf(ZEAddonKitPluginBundle& extension) {
    std::vector<std::string> intents;
    auto attributes = extension.extensionAttributes();
    const platform::Array* supported = attributes ? platform::get<platform::Array>(*attributes, "IntentsSupported") : nullptr;
    if (!supported)
        return intents;
    for (const platform::Value& intent : *supported)
        if (intent.isString())
            intents.push_back(intent.asString());
    return intents;
}

// What the walk over the set remembers.
struct SetState {
    std::optional<std::string> fileProvider;
    std::optional<std::string> payloadProvider;
    std::optional<std::string> dialkit;
    std::set<std::string> intents;
    std::set<std::string> intentsUI;
};

bool checkDialkitExtension(ZEAddonKitPluginBundle& extension, const std::string& appID, bool placeholder,
                           SetState& state, platform::Error* error) {
    const std::string id = extension.identifier().value_or("");
    if (state.dialkit) {
        platform::setError(error, rulesError(__LINE__, kZEErrorMultipleDialkitAppexBundles, "MultipleDialkitAppexBundles",
                                             "Multiple Dialkit app extensions found in app but only one is allowed (found %@ ; already found %@)",
                                             id, *state.dialkit));
        return false;
    }
    state.dialkit = id;
    if (placeholder)
        return true;
    auto attributes = extension.extensionAttributes();
    if (!attributes) {
        platform::setError(error, rulesError(__LINE__, kZEErrorDialkitAppExtensionAttributesInvalidAppBundleID, kDialkitLegacy,
                                             "Dialkit 2 app extension's JXExtension.JXExtensionAttributes dictionary is not present. It must contain a DQAppBundleIdentifier key set to the Dialkit app's bundle ID."));
        return false;
    }
    const std::string* named = platform::get<std::string>(*attributes, "DQAppBundleIdentifier");
    if (!named) {
        platform::setError(error, rulesError(__LINE__, kZEErrorDialkitAppExtensionAttributesInvalidAppBundleID, kDialkitLegacy,
                                             "Dialkit 2 app extension's JXExtension.JXExtensionAttributes.DQAppBundleIdentifier value is missing (should be Dialkit app's bundle ID)."));
        return false;
    }
    if (*named == appID)
        return true;
    platform::setError(error, rulesError(__LINE__, kZEErrorDialkitAppExtensionAttributesInvalidAppBundleID, kDialkitLegacy,
                                         "Dialkit 2 app extension's JXExtension.JXExtensionAttributes.DQAppBundleIdentifier value does not match Dialkit app's bundle ID (found \"%@\"; expected \"%@\").",
                                         *named, appID));
    return false;
}

bool checkIntents(ZEAddonKitPluginBundle& extension, const std::string& appID, std::set<std::string>& seen,
                  const char* format, platform::Error* error) {
    auto intents = intentsOf(extension);
    for (const std::string& intent : intents) {
        if (seen.count(intent)) {
            platform::setError(error, rulesError(__LINE__, kZEErrorIntentsAppexIntentsSupportedDuplicated,
                                                 "IntentsAppexIntentsSupportedDuplicated", format, appID, intent));
            return false;
        }
    }
    seen.insert(intents.begin(), intents.end());
    return true;
}

} // namespace

bool ZEBundle::validatePluginMetadataWithError(platform::Error* error) {
    const bool stub = isLaunchProhibited();
    auto extensions = addonKitBundlesWithError(error);
    if (!extensions)
        return false;
    const bool oldWatchApp = isWatchApp() && isApplicableToOSVersion("2.9.9", nullptr);
    const bool placeholder = isPlaceholder();
    const std::string appID = identifier().value_or("");
    if (!placeholder && stub && extensions->empty()) {
        platform::setError(error, rulesError(__LINE__, kZEErrorMessagesStubAppMissingAppExtension,
                                             "MessagesStubAppMissingAppExtension",
                                             "The messages stub app %@ must have at least one app extension, but none were found.",
                                             appID));
        return false;
    }
    SetState state;
    for (const auto& extension : *extensions) {
        if (!extension->validateBundleMetadataWithError(error))
            return false;
        const std::string id = extension->identifier().value_or("");
        const std::string point = extension->extensionPointIdentifier().value_or("");
        if (point == kZEFileProviderExtensionPoint) {
            if (state.fileProvider) {
                platform::setError(error, rulesError(__LINE__, kZEErrorMultipleFileProviderAppexBundles,
                                                     "MultipleFileProviderAppexBundles",
                                                     "Multiple file provider app extensions found in app but only one is allowed (found %@ ; already found %@)",
                                                     id, *state.fileProvider));
                return false;
            }
            state.fileProvider = id;
        }
        const bool payload = extension->isMessagePayloadProviderExtension();
        if (stub && !payload) {
            platform::setError(error, rulesError(__LINE__, kZEErrorNonAllowedAppexTypeFoundInMessagesStubApp,
                                                 "NonAllowedAppexTypeFoundInMessagesStubApp",
                                                 "Messages stub apps may only have a single message payload provider app extension, but this stub app has an extension %@ of type %@",
                                                 id, point));
            return false;
        }
        if (payload) {
            if (state.payloadProvider) {
                platform::setError(error, rulesError(__LINE__, kZEErrorMultipleMessagePayloadProviderExtensionsFound,
                                                     "MultipleMessagePayloadProviderExtensionsFound",
                                                     "Multiple message payload provider extensions found in app but only one is allowed (found %@ ; already found %@)",
                                                     id, *state.payloadProvider));
                return false;
            }
            state.payloadProvider = id;
        }
        if (extension->isDialkitExtension()) {
            if (!checkDialkitExtension(*extension, appID, placeholder, state, error))
                return false;
            continue;
        }
        if (oldWatchApp && extension->bundleParentSubdirectory() == "PlugIns") {
            platform::setError(error, rulesError(__LINE__, kZEErrorDialkitAppExtensionInDisallowedLocation,
                                                 "DialkitAppExtensionInDisallowedLocation",
                                                 "Dialkit 2 app contains a non-Dialkit extension at %@. Dialkit apps specifying a MinimumOSVersion earlier than 3.0 must have non-Dialkit extensions embedded within the Dialkit extension.",
                                                 extension->bundleURL().path()));
            return false;
        }
        if (extension->isOrvidIntentsExtension()) {
            if (!checkIntents(*extension, appID, state.intents,
                              "More than one Orvid Intents app extension in the app %@ declares the value %@ in the IntentsSupported array in the ExtensionAttributes dictionary in the JXExtensionDictionary in its Info.plist.",
                              error))
                return false;
        } else if (extension->isOrvidIntentsUIExtension()) {
            if (!checkIntents(*extension, appID, state.intentsUI,
                              "More than one Orvid Intents UI app extension in the app %@ declares the value %@ in the IntentsSupported array in the ExtensionAttributes dictionary in the JXExtensionDictionary in its Info.plist.",
                              error))
                return false;
        }
    }
    return true;
}

std::optional<std::set<std::string>> ZEBundle::orvidIntents() {
    platform::Error error;
    auto extensions = addonKitBundlesWithError(&error);
    if (!extensions) {
        ZELog(kZELogLevelError, "-[ZEBundle orvidIntents]", "Failed to get AddonKit bundles for app %@: %@",
              description(), error);
        return std::nullopt;
    }
    std::optional<std::set<std::string>> intents;
    for (const auto& extension : *extensions) {
        if (!extension->isOrvidIntentsExtension())
            continue;
        if (!intents)
            intents.emplace();
        for (const std::string& intent : intentsOf(*extension))
            intents->insert(intent);
    }
    return intents;
}

} // namespace installhelper
