/*
 * A bundle starts as a directory that is known to exist; its Info.plist is read by load() on the
 * first question that needs it, and the result stays fixed for that object. Identifier, executable
 * and single-key lookups go through the info dictionary, while the filtered read uses the property
 * list as it came from disk. Resources and strings tables are looked up on disk at each call
 * instead. BQBundleCreate adds a process-wide cache on top of _BQBundleCreateUnique, so its
 * callers share one object and its single read.
 */
#include "platform/bundle/BQBundle.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

#include "platform/foundation/PropertyList.h"
#include "platform/log/Logger.h"

// The once flag guards both optionals: they are written inside load() and only read afterwards. A
// plist without info means the file was readable but its top level is no dictionary.
struct BQBundle {
    platform::fs::FileURL url;
    std::once_flag loaded;
    std::optional<platform::Value> plist; // none when unreadable
    std::optional<platform::Dictionary> info;
};

static const platform::log::Logger& bundleLog() {
    // Allocated once and never destroyed, so code that runs during process exit can still log.
    static const auto* logger = new platform::log::Logger("com.velbin.bundle", "bundle");
    return *logger;
}

static std::string infoPlistPath(const BQBundle& bundle) {
    return bundle.url.URLByAppendingPathComponent("Info.plist").path();
}

static void load(BQBundle& bundle) {
    // A failed attempt also uses up the flag, so an object created before its Info.plist exists
    // stays without one once it has been asked.
    std::call_once(bundle.loaded, [&] {
        struct stat st {};
        // A missing file is an ordinary case and passes silently; only a file that exists but
        // cannot be parsed is logged.
        if (::stat(infoPlistPath(bundle).c_str(), &st) != 0)
            return;
        auto read = platform::readPropertyListFile(infoPlistPath(bundle));
        if (!read) {
            bundleLog().error("Info.plist of %{public}s is unreadable: %{public}@", bundle.url.path(),
                              read.error());
            return;
        }
        bundle.plist = std::move(*read);
        if (!bundle.plist->isDictionary())
            return;
        // The added path entry goes into a copy, which keeps plist as read and the extra key out
        // of filtered results.
        bundle.info = bundle.plist->asDictionary();
        (*bundle.info)[kBQBundleInfoPlistURLKey] = infoPlistPath(bundle);
    });
}

BQBundleRef _BQBundleCreateUnique(const platform::fs::FileURL& url) {
    struct stat st {};
    if (url.isNull() || ::stat(url.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    auto bundle = std::make_shared<BQBundle>();
    // The URL is rebuilt with the directory flag set, whatever form the caller's URL had.
    bundle->url = platform::fs::FileURL::fileURLWithPath(url.path(), true);
    return bundle;
}

platform::Value _BQBundleCreateFilteredInfoPlist(const BQBundleRef& bundle,
                                                 const std::vector<std::string>& keys,
                                                 int options) {
    if (!bundle || options != kBQBundleFilterTopLevelKeys)
        return {};
    load(*bundle);
    if (!bundle->plist)
        return {};
    if (!bundle->plist->isDictionary())
        return *bundle->plist;
    const auto& all = bundle->plist->asDictionary();
    platform::Dictionary filtered;
    // Keys the file lacks are left out rather than stored as null, so an empty dictionary means
    // that none matched.
    for (const auto& key : keys) {
        auto it = all.find(key);
        if (it != all.end())
            filtered[key] = it->second;
    }
    return filtered;
}

const platform::Dictionary* BQBundleGetInfoDictionary(const BQBundleRef& bundle) {
    if (!bundle)
        return nullptr;
    load(*bundle);
    // The pointer refers into the bundle object, so the caller must keep its BQBundleRef for as
    // long as it uses the dictionary.
    return bundle->info ? &*bundle->info : nullptr;
}

platform::fs::FileURL BQBundleCopyBundleURL(const BQBundleRef& bundle) {
    return bundle ? bundle->url : platform::fs::FileURL();
}

bool _BQBundleHasResource(const BQBundleRef& bundle, const std::string& name, const std::string& type) {
    // A slash in either part could lead out of the bundle's root, so it counts as not found. The
    // file must also be a regular one: "Info" and "plist" match a file Info.plist but not a
    // directory of that name.
    if (!bundle || name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos)
        return false;
    struct stat st {};
    const std::string path = bundle->url.URLByAppendingPathComponent(name + "." + type).path();
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Bundles opened by URL, shared by the process; dropped all at once when full, so a caller
// that opens many bundles cannot grow it without bound.
static constexpr size_t kMaxCachedBundles = 256;

BQBundleRef BQBundleCreate(const platform::fs::FileURL& url) {
    // Neither the mutex nor the cache is ever destroyed, so late callers during process exit still
    // find both.
    static auto* mutex = new std::mutex;
    static auto* cache = new std::map<std::string, BQBundleRef>;
    if (url.isNull())
        return nullptr;
    // Held across the lookup and the creation, so two threads opening the same directory at once
    // get the same object. Failures are not cached, and a directory created later can then be
    // opened.
    std::lock_guard lock(*mutex);
    auto it = cache->find(url.path());
    if (it != cache->end())
        return it->second;
    BQBundleRef bundle = _BQBundleCreateUnique(url);
    if (!bundle)
        return nullptr;
    // With 256 entries present, the next new path empties the map first. Callers keep the objects
    // they hold, but opening one of those paths again makes a second object with its own read of
    // Info.plist.
    if (cache->size() >= kMaxCachedBundles)
        cache->clear();
    cache->emplace(url.path(), bundle);
    return bundle;
}

// A file name that stays inside the directory it is looked up in.
static bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

platform::fs::FileURL
BQBundleCopyBundleURLForExecutableURL(const platform::fs::FileURL& executable) {
    if (executable.isNull())
        return {};
    platform::fs::FileURL directory = executable.URLByDeletingLastPathComponent();
    // A fresh object makes the answer follow the Info.plist now on disk, not one cached earlier.
    BQBundleRef bundle = _BQBundleCreateUnique(directory);
    if (!bundle || !BQBundleGetInfoDictionary(bundle))
        return {};
    const platform::Value* named = BQBundleGetValueForInfoDictionaryKey(bundle, kBQBundleExecutableKey);
    // For /apps/X/tool the directory is /apps/X: an executable entry "tool" or no entry gives that
    // directory, while "other" or a value that is no string gives null.
    if (named && (!named->isString() || named->asString() != executable.lastPathComponent()))
        return {};
    return bundle->url;
}

const platform::Value* BQBundleGetValueForInfoDictionaryKey(const BQBundleRef& bundle,
                                                            const std::string& key) {
    const platform::Dictionary* info = BQBundleGetInfoDictionary(bundle);
    if (!info)
        return nullptr;
    auto it = info->find(key);
    return it == info->end() ? nullptr : &it->second;
}

std::string BQBundleGetIdentifier(const BQBundleRef& bundle) {
    const platform::Value* v = BQBundleGetValueForInfoDictionaryKey(bundle, kBQBundleIdentifierKey);
    return v && v->isString() ? v->asString() : std::string();
}

platform::fs::FileURL BQBundleCopyExecutableURL(const BQBundleRef& bundle) {
    const platform::Value* v = BQBundleGetValueForInfoDictionaryKey(bundle, kBQBundleExecutableKey);
    // The name comes from the bundle's own file, so a value such as "../tool" is refused before it
    // is joined to the path.
    if (!v || !v->isString() || !isPlainFileName(v->asString()))
        return {};
    return bundle->url.URLByAppendingPathComponent(v->asString());
}

// The device has one language; the base localization is the fallback.
static constexpr const char* kLocalizations[] = {"en", "Base"};

// A strings table: none when the file is missing, or unreadable (logged).
static std::optional<platform::Dictionary> readStringsTable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    auto table = platform::readPropertyListFile(path);
    if (!table || !table->isDictionary()) {
        bundleLog().error("Strings table %{public}s is unreadable", path);
        return std::nullopt;
    }
    return std::move(table->asDictionary());
}

static std::optional<std::string> stringInTable(const std::string& path, const std::string& key) {
    auto table = readStringsTable(path);
    if (!table)
        return std::nullopt;
    const std::string* found = platform::get<std::string>(*table, key);
    if (!found)
        return std::nullopt;
    return *found;
}

std::string BQBundleCopyLocalizedString(const BQBundleRef& bundle, const std::string& key,
                                        const std::string& value, const std::string& table) {
    const std::string name = table.empty() ? std::string("Localizable") : table;
    if (!bundle || !isPlainFileName(name))
        return value;
    const std::string file = name + ".strings";
    // The first table that has the key as a string wins, so a key missing from
    // en.lproj/Localizable.strings is still found in Base.lproj. Tables are read again on every
    // call.
    for (const char* localization : kLocalizations) {
        std::string path = bundle->url.path() + "/" + localization + ".lproj/" + file;
        if (auto found = stringInTable(path, key))
            return *found;
    }
    return value;
}

static constexpr std::string_view kLocalizationSuffix = ".lproj";

std::vector<std::string> BQBundleCopyBundleLocalizations(const BQBundleRef& bundle) {
    std::vector<std::string> names;
    if (!bundle)
        return names;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable directory from throwing; the walk then
    // ends with the names gathered so far.
    for (std::filesystem::directory_iterator it(bundle->url.path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // "en.lproj" becomes "en"; a bare ".lproj" is skipped because it would leave an empty
        // name.
        if (file.size() <= kLocalizationSuffix.size() || !file.ends_with(kLocalizationSuffix))
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
            names.push_back(file.substr(0, file.size() - kLocalizationSuffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

platform::Dictionary _BQBundleCreateFilteredLocalizedInfoPlist(const BQBundleRef& bundle,
                                                               const std::vector<std::string>& keys,
                                                               const std::string& localization,
                                                               int options) {
    platform::Dictionary filtered;
    if (!bundle || options != 0 || !isPlainFileName(localization))
        return filtered;
    auto table = readStringsTable(bundle->url.path() + "/" + localization +
                                  std::string(kLocalizationSuffix) + "/InfoPlist.strings");
    if (!table)
        return filtered;
    // Entries that are no strings are left out just like absent keys.
    for (const auto& key : keys)
        if (const std::string* value = platform::get<std::string>(*table, key))
            filtered[key] = *value;
    return filtered;
}
