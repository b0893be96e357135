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
    if (auto point = plugIn.protocol())
        attributes[kGJExtensionPointNameKey] = *point;
    return attributes;
}

std::vector<GJPlugInRecord> GJWorkspacePlugInRegistry::plugIns() const {
    std::vector<GJPlugInRecord> records;
    for (const auto& app : workspace_.allInstalledApplications()) {
        auto appId = app->bundleIdentifier();
        auto appPath = app->bundleURL();
        if (!appId || !appPath)
            continue;
        for (const auto& plugIn : app->addonkitPlugins()) {
            auto id = plugIn->bundleIdentifier();
            auto path = plugIn->bundleURL();
            if (id && path)
                records.push_back({*id, *path, *appId, *appPath, attributesOf(*plugIn)});
        }
    }
    return records;
}

} // namespace platform::extensionhost
