#include "platform/medialib/SV3LanguageResourceManager.h"

#include "platform/medialib/SV3Schema.h"
#include "platform/medialib/SV3SortMap.h"
#include "platform/medialib/SV3Tunestack.h"

#include <cstdlib>

namespace platform::medialib {

SV3LanguageResourceManager& SV3LanguageResourceManager::sharedResourceManager() {
    static auto* manager = new SV3LanguageResourceManager;
    return *manager;
}

SV3LanguageResources SV3LanguageResourceManager::currentResources() {
    SV3LanguageResources resources;
    resources.language = SV3Tunestack::currentLanguage();
    resources.icuVersion = SV3SortMap::icuVersion();
    for (const auto& row : SV3Schema::systemPlaylistNames())
        resources.systemPlaylistNames[row.distinguishedKind] =
            SV3Schema::systemPlaylistName(row.distinguishedKind, resources.language);
    return resources;
}

void SV3LanguageResourceManager::fetchLanguageResourcesWithCompletion(
    const std::function<void(const SV3LanguageResources&)>& completion) {
    if (completion)
        completion(currentResources());
}

std::optional<SV3LanguageResources> SV3LanguageResourcesCoding::read(const Value& v) {
    if (!v.isDictionary())
        return std::nullopt;
    const Dictionary& d = v.asDictionary();
    auto language = d.find("language");
    auto icu = d.find("icuVersion");
    auto names = d.find("systemPlaylistNames");
    if (language == d.end() || !language->second.isString() || icu == d.end() ||
        !icu->second.isString() || names == d.end() || !names->second.isDictionary())
        return std::nullopt;
    SV3LanguageResources resources{language->second.asString(), icu->second.asString(), {}};
    for (const auto& [kind, name] : names->second.asDictionary()) {
        char* end = nullptr;
        const long long number = std::strtoll(kind.c_str(), &end, 10);
        if (kind.empty() || *end || !name.isString())
            return std::nullopt;
        resources.systemPlaylistNames[number] = name.asString();
    }
    return resources;
}

SV3LanguageResources SV3LanguageResourcesCoding::decode(const Value& v) {
    return read(v).value_or(SV3LanguageResources{});
}

Value SV3LanguageResourcesCoding::encode(const SV3LanguageResources& resources) {
    Dictionary names;
    for (const auto& [kind, name] : resources.systemPlaylistNames)
        names[std::to_string(kind)] = Value(name);
    return Value(Dictionary{{"language", Value(resources.language)},
                            {"icuVersion", Value(resources.icuVersion)},
                            {"systemPlaylistNames", Value(std::move(names))}});
}

} // namespace platform::medialib
