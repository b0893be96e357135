#include "platform/workspace/RNApplicationProxy.h"

#include "platform/workspace/RNKeys.h"

#include <algorithm>

namespace platform::workspace {

namespace {

// Declared types in an app's Info.plist: [{identifier, conforming identifiers, extensions}].
constexpr const char* kTypeDeclarationsKey = "RNTypeDeclarations";
constexpr const char* kTypeIdentifierKey = "RNTypeIdentifier";
constexpr const char* kTypeConformsToKey = "RNTypeConformsTo";
constexpr const char* kTypeExtensionsKey = "RNTypeExtensions";

std::optional<std::string> text(const Dictionary& d, const char* key) {
    const std::string* s = get<std::string>(d, key);
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::vector<std::string> strings(const Dictionary& d, const char* key) {
    std::vector<std::string> out;
    if (const Array* list = get<Array>(d, key))
        for (const Value& v : *list)
            if (v.isString())
                out.push_back(v.asString());
    return out;
}

std::map<std::string, std::string> stringMap(const Dictionary& d, const char* key) {
    std::map<std::string, std::string> out;
    if (const Dictionary* map = get<Dictionary>(d, key))
        for (const auto& [k, v] : *map)
            if (v.isString())
                out[k] = v.asString();
    return out;
}

std::optional<Dictionary> dictionary(const Dictionary& d, const char* key) {
    const Dictionary* found = get<Dictionary>(d, key);
    return found ? std::optional<Dictionary>(*found) : std::nullopt;
}

const Value* infoValue(const Dictionary& d, const std::string& key) {
    const Dictionary* info = get<Dictionary>(d, record::infoDictionary);
    if (!info)
        return nullptr;
    auto it = info->find(key);
    return it == info->end() ? nullptr : &it->second;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

std::vector<Dictionary> typeDeclarations(const Dictionary& d) {
    std::vector<Dictionary> out;
    const Value* declared = infoValue(d, kTypeDeclarationsKey);
    if (!declared || !declared->isArray())
        return out;
    for (const Value& v : declared->asArray())
        if (v.isDictionary())
            out.push_back(v.asDictionary());
    return out;
}

std::optional<std::string> bundleContainerOf(const Dictionary& d) {
    if (auto recorded = text(d, record::bundleContainerURL))
        return recorded;
    auto bundle = text(d, record::bundleURL);
    if (!bundle)
        return std::nullopt;
    size_t slash = bundle->find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return std::nullopt;
    return bundle->substr(0, slash);
}

bool containerized(const Dictionary& d) {
    if (auto recorded = get<bool>(d, record::isContainerized))
        return *recorded;
    return get<std::string>(d, record::dataContainerURL) != nullptr;
}

uint64_t staticUsage(const Dictionary& d) {
    if (auto recorded = get<uint64_t>(d, record::staticDiskUsage))
        return *recorded;
    return getOr<uint64_t>(d, record::diskUsage, 0);
}

} // namespace

std::optional<std::string> RNAddonkitProxy::bundleIdentifier() const {
    return text(record_, record::bundleIdentifier);
}
std::optional<std::string> RNAddonkitProxy::protocol() const {
    return text(record_, record::protocol);
}
std::optional<std::string> RNAddonkitProxy::bundleVersion() const {
    return text(record_, record::bundleVersion);
}
std::optional<std::string> RNAddonkitProxy::bundleURL() const {
    return text(record_, record::bundleURL);
}
std::optional<std::string> RNAddonkitProxy::dataContainerURL() const {
    return text(record_, record::dataContainerURL);
}
std::map<std::string, std::string> RNAddonkitProxy::groupContainerURLs() const {
    return stringMap(record_, record::groupContainerURLs);
}
std::optional<Dictionary> RNAddonkitProxy::entitlements() const {
    return dictionary(record_, record::entitlements);
}
const Value* RNAddonkitProxy::objectForInfoDictionaryKey(const std::string& key) const {
    return infoValue(record_, key);
}
std::optional<std::string> RNAddonkitProxy::bundleContainerURL() const {
    return bundleContainerOf(record_);
}
bool RNAddonkitProxy::isContainerized() const {
    return containerized(record_);
}
uint64_t RNAddonkitProxy::staticDiskUsage() const {
    return staticUsage(record_);
}
uint64_t RNAddonkitProxy::dynamicDiskUsage() const {
    return getOr<uint64_t>(record_, record::dynamicDiskUsage, 0);
}

std::optional<std::string> RNApplicationProxy::bundleIdentifier() const {
    return text(record_, record::bundleIdentifier);
}
std::optional<std::string> RNApplicationProxy::applicationIdentifier() const {
    return text(record_, record::applicationIdentifier);
}
uint64_t RNApplicationProxy::sequenceNumber() const {
    return getOr<uint64_t>(record_, record::sequenceNumber, 0);
}
std::optional<std::string> RNApplicationProxy::bundleVersion() const {
    return text(record_, record::bundleVersion);
}
std::optional<std::string> RNApplicationProxy::shortVersionString() const {
    return text(record_, record::shortVersionString);
}
std::optional<std::string> RNApplicationProxy::bundleURL() const {
    return text(record_, record::bundleURL);
}
std::optional<std::string> RNApplicationProxy::bundleType() const {
    return text(record_, record::bundleType);
}
std::optional<std::string> RNApplicationProxy::applicationType() const {
    return text(record_, record::applicationType);
}
std::optional<std::string> RNApplicationProxy::localizedName() const {
    return text(record_, record::localizedName);
}
bool RNApplicationProxy::isPlaceholder() const {
    return getOr<bool>(record_, record::isPlaceholder, false);
}
bool RNApplicationProxy::isInstalled() const {
    return getOr<bool>(record_, record::isInstalled, false);
}
bool RNApplicationProxy::isDeletable() const {
    return getOr<bool>(record_, record::isDeletable, false);
}
bool RNApplicationProxy::hasParallelPlaceholder() const {
    return getOr<bool>(record_, record::hasParallelPlaceholder, false);
}
bool RNApplicationProxy::profileValidated() const {
    return getOr<bool>(record_, record::profileValidated, false);
}
bool RNApplicationProxy::isBetaApp() const {
    return getOr<bool>(record_, record::isBetaApp, false);
}
RNApplicationState RNApplicationProxy::appState() const {
    RNApplicationState state;
    if (const Dictionary* d = get<Dictionary>(record_, record::appState)) {
        state.isValid = getOr<bool>(*d, record::isValid, false);
        state.isRestricted = getOr<bool>(*d, record::isRestricted, false);
        state.isRemovedSystemApp = getOr<bool>(*d, record::isRemovedSystemApp, false);
    }
    return state;
}
bool RNApplicationProxy::isDialkitApp() const {
    return getOr<bool>(record_, record::isDialkitApp, false);
}
std::optional<std::string> RNApplicationProxy::dialkitVersion() const {
    return text(record_, record::dialkitVersion);
}
std::optional<std::string> RNApplicationProxy::companionApplicationIdentifier() const {
    return text(record_, record::companionApplicationIdentifier);
}
std::vector<std::string> RNApplicationProxy::counterpartIdentifiers() const {
    return strings(record_, record::counterpartIdentifiers);
}
std::optional<std::string> RNApplicationProxy::vendorName() const {
    return text(record_, record::vendorName);
}
std::optional<std::string> RNApplicationProxy::itemName() const {
    return text(record_, record::itemName);
}
std::vector<std::string> RNApplicationProxy::appTags() const {
    return strings(record_, record::appTags);
}
std::optional<Dictionary> RNApplicationProxy::entitlements() const {
    return dictionary(record_, record::entitlements);
}
std::optional<std::string> RNApplicationProxy::dataContainerURL() const {
    return text(record_, record::dataContainerURL);
}
std::map<std::string, std::string> RNApplicationProxy::groupContainerURLs() const {
    return stringMap(record_, record::groupContainerURLs);
}
uint64_t RNApplicationProxy::diskUsage() const {
    return getOr<uint64_t>(record_, record::diskUsage, 0);
}
std::vector<std::shared_ptr<RNAddonkitProxy>> RNApplicationProxy::addonkitPlugins() const {
    std::vector<std::shared_ptr<RNAddonkitProxy>> out;
    if (const Array* list = get<Array>(record_, record::addonkitPlugins))
        for (const Value& v : *list)
            if (v.isDictionary())
                out.push_back(std::make_shared<RNAddonkitProxy>(v.asDictionary()));
    return out;
}
const Value* RNApplicationProxy::objectForInfoDictionaryKey(const std::string& key) const {
    return infoValue(record_, key);
}
std::optional<std::string> RNApplicationProxy::bundleContainerURL() const {
    return bundleContainerOf(record_);
}
bool RNApplicationProxy::isContainerized() const {
    return containerized(record_);
}
uint64_t RNApplicationProxy::staticDiskUsage() const {
    return staticUsage(record_);
}
uint64_t RNApplicationProxy::dynamicDiskUsage() const {
    return getOr<uint64_t>(record_, record::dynamicDiskUsage, 0);
}
std::vector<std::string> RNApplicationProxy::WUBackgroundModes() const {
    std::vector<std::string> out;
    if (const Value* modes = infoValue(record_, kWUBackgroundModesKey); modes && modes->isArray())
        for (const Value& v : modes->asArray())
            if (v.isString())
                out.push_back(v.asString());
    return out;
}
bool RNApplicationProxy::isKioskshelfApp() const {
    const Value* flag = infoValue(record_, kWUKioskshelfAppKey);
    return flag && flag->isBool() && flag->asBool();
}

std::vector<std::string> RNApplicationProxy::typesForExtension(const std::string& extension) const {
    std::vector<std::string> out;
    for (const Dictionary& type : typeDeclarations(record_)) {
        auto identifier = text(type, kTypeIdentifierKey);
        if (identifier && contains(strings(type, kTypeExtensionsKey), extension))
            out.push_back(*identifier);
    }
    return out;
}

bool RNApplicationProxy::declaresTypeConformingTo(const std::string& identifier) const {
    for (const Dictionary& type : typeDeclarations(record_)) {
        if (text(type, kTypeIdentifierKey) == identifier ||
            contains(strings(type, kTypeConformsToKey), identifier))
            return true;
    }
    return false;
}

} // namespace platform::workspace
