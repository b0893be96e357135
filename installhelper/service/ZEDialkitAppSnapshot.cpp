#include "installhelper/service/ZEDialkitAppSnapshot.h"

#include "installhelper/bundles/ZEEmbeddedWatchBundle.h"
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/containers/ZEBundleContainer.h"
#include "installhelper/delta/HardlinkCopyHierarchy.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZEInfoPlist.h"
#include "installhelper/utilities/ZELog.h"
#include "shared/installutilities/BerthkitAdditions.h"

#include <array>

namespace installhelper {

using platform::Dictionary;
using platform::Error;
using platform::Value;

static constexpr mode_t kSnapshotDirectoryMode = 0755;
static constexpr int kSnapshotProtectionClass = 4;
static constexpr const char* kInfoPlist = "Info.plist";
static constexpr const char* kInfoPlistStrings = "InfoPlist.strings";
static constexpr const char* kCantrelMetadata = "CantrelMetadata.plist";

static bool fail(Error* error, Error made) {
    platform::setError(error, std::move(made));
    return false;
}

bool ZEDialkitAppSnapshot::isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::vector<std::string> ZEDialkitAppSnapshot::iconFileNamesForName(const std::string& name) {
    return {name, name + ".png", name + "@2x.png", name + "@3x.png"};
}

// "BQBundleIconFiles", else the one under the primary icon of "BQBundleIcons".
static const platform::Array* iconList(const Dictionary& info) {
    if (const auto* files = platform::get<platform::Array>(info, "BQBundleIconFiles"))
        return files;
    const auto* icons = platform::get<Dictionary>(info, "BQBundleIcons");
    const auto* primary = icons ? platform::get<Dictionary>(*icons, "BQBundlePrimaryIcon") : nullptr;
    return primary ? platform::get<platform::Array>(*primary, "BQBundleIconFiles") : nullptr;
}

std::vector<std::string> ZEDialkitAppSnapshot::iconNamesForBundle(ZEBundle& bundle) {
    static constexpr const char* kFn = "-[ZEDialkitAppSnapshot _iconNamesForBundle:]";
    static const std::vector<std::string> kKeys{"BQBundleIconFiles", "BQBundleIconFile", "BQBundleIcons"};
    const auto info = ZELoadInfoPlist(bundle.bundleURL(), &kKeys);
    if (!info)
        return {};
    std::vector<std::string> names;
    const platform::Array* list = iconList(*info);
    if (list && !list->empty()) {
        for (const Value& entry : *list)
            if (entry.isString())
                names.push_back(entry.asString());
    } else if (const auto* single = platform::get<std::string>(*info, "BQBundleIconFile")) {
        names.push_back(*single);
    }
    // Names are joined to the bundle and to the snapshot: only plain file names stay inside.
    std::vector<std::string> plain;
    for (std::string& name : names) {
        if (isPlainFileName(name))
            plain.push_back(std::move(name));
        else
            ZELog(kZELogLevelError, kFn, "Skipping icon name that is not a plain file name: %@", name);
    }
    return plain;
}

void ZEDialkitAppSnapshot::copyIcons(ZEBundle& bundle, const FileURL& directory) const {
    static constexpr const char* kFn = "-[ZEDialkitAppSnapshot _copyIconsFromBundle:toDirectory:]";
    for (const std::string& name : iconNamesForBundle(bundle)) {
        for (const std::string& file : iconFileNamesForName(name)) {
            const FileURL from = bundle.bundleURL().URLByAppendingPathComponent(file);
            const FileURL to = directory.URLByAppendingPathComponent(file);
            Error error;
            if (!files_.copyItemIfExistsAtURL(from, to, &error))
                ZELog(kZELogLevelError, kFn, "Failed to copy icon from \"%@\" to \"%@\": %@", from.path(),
                      to.path(), error);
        }
    }
}

bool ZEDialkitAppSnapshot::createDirectory(const FileURL& url, Error* error) const {
    return files_.createDirectoryAtURL(url, false, kSnapshotDirectoryMode, kSnapshotProtectionClass, error);
}

static bool hasExtension(const std::string& name, const std::string& extension) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, extension) == 0;
}

void ZEDialkitAppSnapshot::copyLocalizedInfoPlistStrings(ZEBundle& app, const FileURL& placeholder) const {
    static constexpr const char* kFn = "-[ZEDialkitAppSnapshot _createCompanionPlaceholderForApp:error:]";
    Error listError;
    auto entries = files_.urlsForItemsInDirectoryAtURL(app.bundleURL(), true, &listError);
    if (!entries) {
        ZELog(kZELogLevelError, kFn, "Failed to get the companion app's directory contents at \"%@\": %@",
              app.bundleURL().path(), listError);
        return;
    }
    for (const FileURL& entry : *entries) {
        const std::string name = entry.lastPathComponent();
        const FileURL strings = entry.URLByAppendingPathComponent(kInfoPlistStrings);
        if (!hasExtension(name, "lproj") || !files_.itemExistsAtURL(strings))
            continue;
        const FileURL lproj = placeholder.URLByAppendingPathComponent(name, true);
        Error error;
        if (!files_.createDirectoryAtURL(lproj, false, kSnapshotDirectoryMode, &error)) {
            ZELog(kZELogLevelError, kFn, "Failed to create destination lproj directory at \"%@\": %@",
                  lproj.path(), error);
            continue;
        }
        const FileURL to = lproj.URLByAppendingPathComponent(kInfoPlistStrings);
        if (!files_.copyItemAtURL(strings, to, &error))
            ZELog(kZELogLevelError, kFn, "Failed to copy InfoPlist.strings from \"%@\" to \"%@\": %@",
                  strings.path(), to.path(), error);
    }
}

bool ZEDialkitAppSnapshot::createCompanionPlaceholder(ZEBundle& app, Error* error) const {
    const FileURL placeholder = destURL_.URLByAppendingPathComponent(kZECompanionPlaceholderDirectoryName, true);
    if (!createDirectory(placeholder, error))
        return false;
    if (!files_.copyItemAtURL(app.bundleURL().URLByAppendingPathComponent(kInfoPlist),
                              placeholder.URLByAppendingPathComponent(kInfoPlist), error))
        return false;
    copyLocalizedInfoPlistStrings(app, placeholder);
    copyIcons(app, placeholder);
    return true;
}

bool ZEDialkitAppSnapshot::createPlaceholder(ZEBundle& watchApp, const FileURL& directory, Error* error) const {
    const std::vector<std::string> names = iconNamesForBundle(watchApp);
    copyIcons(watchApp, directory);
    platform::Array iconFiles;
    for (const std::string& name : names)
        iconFiles.emplace_back(name);
    Dictionary info{{"BQBundleExecutable", "Placeholder"},
                    {"BQBundleIcons", Dictionary{{"BQBundlePrimaryIcon",
                                                  Dictionary{{"BQBundleIconFiles", std::move(iconFiles)}}}}}};
    if (auto identifier = watchApp.identifier())
        info["BQBundleIdentifier"] = *identifier;
    if (const Dictionary* subset = watchApp.infoPlistSubset()) {
        for (const char* key : {"BQBundleDisplayName", "BQBundleVersion", "BQBundleShortVersionString"})
            if (const Value* value = platform::get<Value>(*subset, key))
                info[key] = *value;
    }
    static const std::vector<std::string> kDialkitKey{"DQDialkitApp"};
    if (auto plist = ZELoadInfoPlist(watchApp.bundleURL(), &kDialkitKey)) {
        if (const Value* value = platform::get<Value>(*plist, "DQDialkitApp"))
            info["DQDialkitApp"] = *value;
    }
    return shared::ZE_writeToURL(info, directory.URLByAppendingPathComponent(kInfoPlist),
                                 platform::PropertyListFormat::Binary, shared::kZEDataWritingAtomic,
                                 error);
}

bool ZEDialkitAppSnapshot::copyWatchApp(ZEBundle& watchApp, const FileURL& directory, const FileURL& container,
                                        Error* error) {
    static constexpr const char* kFn = "-[ZEDialkitAppSnapshot _hardlinkCopyBundle:toURL:error:]";
    const std::string from = watchApp.bundleURL().path();
    if (!hardlink_copy_hierarchy(from.c_str(), directory.path().c_str(), nullptr, nullptr, nullptr, nullptr,
                                 nullptr, &diskUsage_))
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, nullptr,
                                              nullptr, "Failed to hardlink copy %@ to %@", from,
                                              directory.path()));
    return files_.copyItemIfExistsAtURL(container.URLByAppendingPathComponent(kCantrelMetadata),
                                        destURL_.URLByAppendingPathComponent(kCantrelMetadata), error);
}

bool ZEDialkitAppSnapshot::createSnapshotWithError(Error* error) {
    static constexpr const char* kFn = "-[ZEDialkitAppSnapshot createSnapshotWithError:]";
    if (files_.itemExistsAtURL(destURL_))
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                              kZEErrorSnapshotDestinationExists, nullptr, nullptr,
                                              "Clone destination %@ already exists.", destURL_.path()));
    auto container = ZEBundleContainer::appBundleContainerWithIdentifier(bundleID_, false, nullptr, error);
    if (!container)
        return false;
    const auto& app = container->bundle();
    if (!app)
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorNoBundleContainer,
                                              nullptr, nullptr, "No bundle in container %@",
                                              container->description()));
    auto watchApp = app->dialkitAppBundleForDQVersionOrEarler(onlyV1_ ? ZEDialkitVersion_1_0 : ZEDialkitVersion_2_0,
                                                              error);
    if (!watchApp)
        return false;
    dialkitAppBundleID_ = watchApp->identifier();
    const FileURL payload = destURL_.URLByAppendingPathComponent("Payload", true);
    const FileURL watchDirectory = payload.URLByAppendingPathComponent(watchApp->bundleName(), true);
    for (const FileURL* directory : std::array<const FileURL*, 3>{&destURL_, &payload, &watchDirectory})
        if (!createDirectory(*directory, error))
            return false;
    if (!createCompanionPlaceholder(*app, error))
        return false;
    if (placeholderOnly_) {
        if (!createPlaceholder(*watchApp, watchDirectory, error))
            return false;
        diskUsage_ = files_.diskUsageForURL(watchDirectory);
    } else if (!copyWatchApp(*watchApp, watchDirectory, container->containerURL(), error)) {
        return false;
    }
    resultDict_ = Dictionary{{"DiskUsageBytes", diskUsage_}};
    if (dialkitAppBundleID_)
        resultDict_["BQBundleIdentifier"] = *dialkitAppBundleID_;
    return true;
}

} // namespace installhelper
