/*
 * Builds the dictionaries the registry stores for installed apps and placeholders, and later edits
 * or reads them. An installed app's record combines three sources: the validated bundles for
 * identity and entitlements, each bundle's Info.plist for descriptive values, and the containers
 * the caller obtained. Extensions become nested records of the same basic shape inside the app's
 * record. The functions here keep no state and do not touch the store, so callers can prepare a
 * record first and save it on the registry queue afterwards.
 */
#include "workspace/WSRecord.h"

#include "platform/foundation/PropertyList.h"
#include "platform/workspace/RNKeys.h"

#include <filesystem>

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace ws = platform::workspace;
namespace rec = platform::workspace::record;

namespace {

constexpr const char* kWatchExtensionPoint = "com.velbin.dialkit";

std::optional<std::string> text(const Dictionary& d, const char* key) {
    const std::string* s = platform::get<std::string>(d, key);
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

// Leaves the key out when there is no value, so readers of a record can tell a missing entry from
// an empty string.
void setIf(Dictionary& d, const char* key, const std::optional<std::string>& v) {
    if (v)
        d[key] = *v;
}

std::optional<std::string> extensionPoint(const Dictionary& info) {
    const Dictionary* extension = platform::get<Dictionary>(info, "JXExtension");
    return extension ? text(*extension, "JXExtensionPointIdentifier") : std::nullopt;
}

// Adds up the lengths of the regular files below the path, in bytes. A path that cannot be opened
// yields the end iterator at once, and so 0.
uint64_t diskUsage(const std::string& path) {
    uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec))
            total += it->file_size(ec);
    }
    return total;
}

// What every bundle's record holds.
Dictionary bundleRecord(const WSValidatedBundle& validated, const Dictionary& info,
                        const WSBundleContainers& containers) {
    Dictionary r;
    // The identifier comes from the validated bundle, not from the Info.plist read separately for
    // the other values.
    setIf(r, rec::bundleIdentifier, validated.bundle->identifier());
    setIf(r, rec::bundleVersion, text(info, "BQBundleVersion"));
    setIf(r, rec::shortVersionString, text(info, "BQBundleShortVersionString"));
    r[rec::infoDictionary] = info;
    if (validated.signingInfo && validated.signingInfo->entitlements())
        r[rec::entitlements] = *validated.signingInfo->entitlements();
    // The three data container keys are written together or not at all, whereas the group
    // dictionary is written even when empty.
    if (containers.data) {
        r[rec::dataContainerURL] = containers.data->path;
        r[rec::dataContainerUUID] = containers.data->uuid.string();
        r[rec::dataContainerClass] = containers.data->containerClass;
    }
    r[rec::groupContainerURLs] = containers.groups;
    return r;
}

// The first key present wins: with no display name but a bundle name of "Notes", the result is
// "Notes" and the executable is not looked at.
std::optional<std::string> localizedName(const Dictionary& info) {
    for (const char* key : {"BQBundleDisplayName", "BQBundleName", "BQBundleExecutable"})
        if (auto name = text(info, key))
            return name;
    return std::nullopt;
}

// An app counts as a dialkit app by its own Info.plist flag or by carrying a watch extension. The
// extension decides the version: flag alone gives "1.0", an extension gives "2.0" with or without
// the flag, and neither leaves the version key out.
void setWatchProperties(Dictionary& r, const Dictionary& info, bool hasWatchExtension) {
    const bool dialkit = platform::getOr<bool>(info, "DQDialkitApp", false) || hasWatchExtension;
    r[rec::isDialkitApp] = dialkit;
    if (dialkit)
        r[rec::dialkitVersion] = std::string(hasWatchExtension ? "2.0" : "1.0");
    auto companion = text(info, "DQCompanionAppBundleIdentifier");
    setIf(r, rec::companionApplicationIdentifier, companion);
    if (companion)
        r[rec::counterpartIdentifiers] = Array{Value(*companion)};
}

} // namespace

std::optional<Dictionary> WSReadInfoPlist(const std::string& bundlePath) {
    auto read = platform::readPropertyListFile(bundlePath + "/Info.plist");
    if (!read || !read->isDictionary())
        return std::nullopt;
    return read->asDictionary();
}

// extensionContainers must run parallel to app.extensions, with at least as many entries, because
// both are read with the same index. The bundle's files are read and measured here, so the cost
// grows with the size of the app.
Dictionary WSApplicationRecord(const WSValidatedApp& app, const std::string& bundlePath,
                               const WSContainer& bundleContainer,
                               const WSBundleContainers& appContainers,
                               const std::vector<WSBundleContainers>& extensionContainers) {
    // An unreadable Info.plist does not stop the record: the values taken from it are then left
    // out or get their defaults.
    const Dictionary info = WSReadInfoPlist(bundlePath).value_or(Dictionary{});
    Dictionary r = bundleRecord(app.app, info, appContainers);
    const std::string id = app.app.bundle->identifier().value_or("");
    Array plugins;
    bool hasWatchExtension = false;
    for (size_t i = 0; i < app.extensions.size(); ++i) {
        const std::string relative = "PlugIns/" + app.extensions[i].bundle->bundleName();
        const Dictionary pluginInfo =
            WSReadInfoPlist(bundlePath + "/" + relative).value_or(Dictionary{});
        Dictionary plugin = bundleRecord(app.extensions[i], pluginInfo, extensionContainers[i]);
        auto point = extensionPoint(pluginInfo);
        setIf(plugin, rec::protocol, point);
        plugin[rec::bundleURL] = bundlePath + "/" + relative;
        // An extension without an extension point is an empty optional, which compares unequal to
        // the constant. Once one watch extension is found, later ones cannot clear the flag.
        hasWatchExtension = hasWatchExtension || point == kWatchExtensionPoint;
        plugins.push_back(std::move(plugin));
    }
    // Read before the record grows: its entries move when it does.
    const Dictionary* entitlements = platform::get<Dictionary>(r, rec::entitlements);
    const bool betaReports =
        entitlements && platform::getOr<bool>(*entitlements, "beta-reports-active", false);
    // The registry's name for the app, which its look-ups answer to, as for a placeholder;
    // not the team-prefixed entitlement.
    r[rec::applicationIdentifier] = id;
    r[rec::bundleURL] = bundlePath;
    r[rec::bundleType] = std::string(ws::RNUserApplicationType);
    r[rec::applicationType] = std::string(ws::RNUserApplicationType);
    setIf(r, rec::localizedName, localizedName(info));
    r[rec::isPlaceholder] = false;
    r[rec::isInstalled] = true;
    r[rec::isDeletable] = true;
    r[rec::profileValidated] = app.app.signingInfo && app.app.signingInfo->validatedByProfile();
    r[rec::isBetaApp] = betaReports;
    r[rec::appState] = Dictionary{
        {rec::isValid, true}, {rec::isRestricted, false}, {rec::isRemovedSystemApp, false}};
    setWatchProperties(r, info, hasWatchExtension);
    r[rec::appTags] = platform::getOr<Array>(info, "RNAppTags", Array{});
    r[rec::addonkitPlugins] = std::move(plugins);
    r[rec::bundleContainerUUID] = bundleContainer.uuid.string();
    // Covers the app bundle with its plug-ins, not the data or group containers.
    r[rec::diskUsage] = diskUsage(bundlePath);
    return r;
}

// Meant to run on a finished record: it overwrites the user type that WSApplicationRecord has set.
void WSMarkRemovableSystemApp(Dictionary& record) {
    record[rec::bundleType] = std::string(ws::RNSystemApplicationType);
    record[rec::applicationType] = std::string(ws::RNSystemApplicationType);
    record[rec::isDeletable] = true;
}

// There is no bundle path, container or entitlement in this record, and isValid and isInstalled
// are false. No extensions are known either, so a dialkit placeholder can only get version "1.0".
Dictionary WSPlaceholderRecord(const std::string& id, const Dictionary& info) {
    Dictionary r;
    r[rec::bundleIdentifier] = id;
    r[rec::applicationIdentifier] = id;
    setIf(r, rec::bundleVersion, text(info, "BQBundleVersion"));
    setIf(r, rec::shortVersionString, text(info, "BQBundleShortVersionString"));
    setIf(r, rec::localizedName, localizedName(info));
    r[rec::bundleType] = std::string(ws::RNUserApplicationType);
    r[rec::applicationType] = std::string(ws::RNUserApplicationType);
    r[rec::isPlaceholder] = true;
    r[rec::isInstalled] = false;
    r[rec::isDeletable] = true;
    r[rec::appState] = Dictionary{
        {rec::isValid, false}, {rec::isRestricted, false}, {rec::isRemovedSystemApp, false}};
    setWatchProperties(r, info, false);
    r[rec::infoDictionary] = info;
    return r;
}

// Moves the path only when `from` is a whole folder prefix of it. With from /a/b and to /c,
// /a/b/X.app becomes /c/X.app; /a/bc/X.app stays because the character after the prefix is not a
// slash, and /a/b itself stays because nothing follows it.
static void relocatePath(Dictionary& record, const std::string& from, const std::string& to) {
    const std::string* path = platform::get<std::string>(record, rec::bundleURL);
    if (path && path->size() > from.size() && path->compare(0, from.size(), from) == 0 &&
        (*path)[from.size()] == '/')
        record[rec::bundleURL] = to + path->substr(from.size());
}

void WSRelocateRecord(Dictionary& record, const std::string& from, const std::string& to) {
    relocatePath(record, from, to);
    auto it = record.find(rec::addonkitPlugins);
    if (it == record.end() || !it->second.isArray())
        return;
    // The array is edited as a copy and put back at the end. Entries that are not dictionaries
    // keep their place, so the positions of plug-ins do not shift.
    Array plugins = it->second.asArray();
    for (Value& plugin : plugins) {
        if (!plugin.isDictionary())
            continue;
        Dictionary d = plugin.asDictionary();
        relocatePath(d, from, to);
        plugin = Value(std::move(d));
    }
    record[rec::addonkitPlugins] = std::move(plugins);
}

// The UUID decides whether there is a container: missing or unparsable text gives none, while a
// missing path only gives an empty one. Class and user are taken from the caller, not from the
// record.
std::optional<WSContainer> WSRecordContainer(const Dictionary& record, const char* uuidKey,
                                             const char* pathKey, uint64_t containerClass,
                                             uint32_t user) {
    auto uuidText = text(record, uuidKey);
    auto uuid = uuidText ? platform::Uuid::parse(*uuidText) : std::nullopt;
    if (!uuid)
        return std::nullopt;
    return WSContainer{*uuid, text(record, pathKey).value_or(""), containerClass, user};
}

} // namespace workspaced
