/*
 * Turns the application registry's app and plug-in proxies into plug-in records, either for all
 * installed apps or for the one plug-in holding a path. Both routes build records through the same
 * helper, so they agree on attributes and on what counts as incomplete.
 */
#include "platform/extensionhost/GJWorkspacePlugInRegistry.h"

#include "platform/extensionhost/GJHost.h"
#include "platform/workspace/RNApplicationWorkspace.h"

namespace platform::extensionhost {

static Dictionary attributesOf(const workspace::RNAddonkitProxy& plugIn) {
    Dictionary attributes;
    const Value* extension = plugIn.objectForInfoDictionaryKey("JXExtension");
    if (extension && extension->isDictionary())
        if (const Dictionary* declared = platform::get<Dictionary>(extension->asDictionary(), "JXExtensionAttributes"))
            attributes = *declared;
    // Set after the declared attributes are copied, so the served extension point replaces a value
    // the plug-in declared under the same key.
    if (auto point = plugIn.protocol())
        attributes[kGJExtensionPointNameKey] = *point;
    return attributes;
}

static std::optional<GJPlugInRecord> recordOf(const workspace::RNApplicationProxy& app,
                                              const workspace::RNAddonkitProxy& plugIn) {
    auto appId = app.bundleIdentifier();
    auto appPath = app.bundleURL();
    auto id = plugIn.bundleIdentifier();
    auto path = plugIn.bundleURL();
    // All four values are needed; a plug-in lacking one is left out of the list, and a lookup by
    // path gives nullopt for it.
    if (!appId || !appPath || !id || !path)
        return std::nullopt;
    return GJPlugInRecord{*id, *path, *appId, *appPath, attributesOf(plugIn)};
}

std::vector<GJPlugInRecord> GJWorkspacePlugInRegistry::plugIns() const {
    std::vector<GJPlugInRecord> records;
    for (const auto& app : workspace_.allInstalledApplications())
        for (const auto& plugIn : app->addonkitPlugins())
            if (auto record = recordOf(*app, *plugIn))
                records.push_back(std::move(*record));
    return records;
}

std::optional<GJPlugInRecord> GJWorkspacePlugInRegistry::plugInHolding(const std::string& path) const {
    auto [app, plugIn] = workspace_.plugInHoldingPath(path);
    if (!app || !plugIn)
        return std::nullopt;
    return recordOf(*app, *plugIn);
}

} // namespace platform::extensionhost
