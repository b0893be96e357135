#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

// Bundles as the core library sees them: a directory with its "Info.plist" (binary or XML) at
// the root. C-style, as the system's code calls it.
struct BQBundle;
using BQBundleRef = std::shared_ptr<BQBundle>;

// The key under which the info dictionary records the Info.plist it came from.
inline constexpr const char* kBQBundleInfoPlistURLKey = "BQBundleInfoPlistURL";
// The only option of the filtered read: the keys name top-level entries.
inline constexpr int kBQBundleFilterTopLevelKeys = 1;

// A fresh bundle object for a directory, reading its Info.plist anew rather than from any
// cache; null when the URL names no directory.
BQBundleRef _BQBundleCreateUnique(const platform::fs::FileURL& url);

// The Info.plist reduced to the given top-level keys (option 1): a dictionary, or the
// top-level object as it is when that is no dictionary; null when there is no readable
// Info.plist or the option is unknown.
platform::Value _BQBundleCreateFilteredInfoPlist(const BQBundleRef& bundle,
                                                 const std::vector<std::string>& keys,
                                                 int options);

// The whole info dictionary, with kBQBundleInfoPlistURLKey added; null when the bundle has
// no Info.plist whose top level is a dictionary. Read once per bundle object.
const platform::Dictionary* BQBundleGetInfoDictionary(const BQBundleRef& bundle);

// The bundle's directory.
platform::fs::FileURL BQBundleCopyBundleURL(const BQBundleRef& bundle);

// Whether the bundle has the resource "<name>.<type>" at its root.
bool _BQBundleHasResource(const BQBundleRef& bundle, const std::string& name, const std::string& type);

// The bundle object of a directory, shared by every caller in the process: its Info.plist is
// read once, so an edit after the first open is not seen (_BQBundleCreateUnique sees it).
// Null when the URL names no directory.
BQBundleRef BQBundleCreate(const platform::fs::FileURL& url);

// The bundle an executable belongs to: the directory holding it, when that directory has an
// Info.plist whose executable entry, if present, names the file. Null otherwise.
platform::fs::FileURL BQBundleCopyBundleURLForExecutableURL(const platform::fs::FileURL& executable);

// The info dictionary's value of a key; null when absent or the Info.plist is unreadable.
const platform::Value* BQBundleGetValueForInfoDictionaryKey(const BQBundleRef& bundle,
                                                            const std::string& key);
// "BQBundleIdentifier"; empty when absent or no string.
std::string BQBundleGetIdentifier(const BQBundleRef& bundle);
// The file "BQBundleExecutable" names inside the bundle; null when absent or when it is not
// one plain file name.
platform::fs::FileURL BQBundleCopyExecutableURL(const BQBundleRef& bundle);

// The localized string of key in table ("Localizable" when empty): the value of the key in
// the property-list dictionary <bundle>/<language>.lproj/<table>.strings, the device's one
// language first, then the base localization. `value` when no table has the key (a broken
// table counts as none, with a log line).
std::string BQBundleCopyLocalizedString(const BQBundleRef& bundle, const std::string& key,
                                        const std::string& value, const std::string& table);

// The bundle's localization names: its "<name>.lproj" directories, sorted by name.
std::vector<std::string> BQBundleCopyBundleLocalizations(const BQBundleRef& bundle);

// One localization's values of the given keys (options 0): the string entries of the
// property-list dictionary <bundle>/<localization>.lproj/InfoPlist.strings. Empty when the
// localization or its table is missing, the table is unreadable (with a log line), the name
// is no plain directory name or the options are unknown.
platform::Dictionary _BQBundleCreateFilteredLocalizedInfoPlist(const BQBundleRef& bundle,
                                                               const std::vector<std::string>& keys,
                                                               const std::string& localization,
                                                               int options);

inline constexpr const char* kBQBundleIdentifierKey = "BQBundleIdentifier";
inline constexpr const char* kBQBundleExecutableKey = "BQBundleExecutable";
inline constexpr const char* kBQBundleNameKey = "BQBundleName";
inline constexpr const char* kBQBundleVersionKey = "BQBundleVersion";
inline constexpr const char* kBQBundleDisplayNameKey = "BQBundleDisplayName";
inline constexpr const char* kBQBundleURLTypesKey = "BQBundleURLTypes";
inline constexpr const char* kBQBundleShortVersionStringKey = "BQBundleShortVersionString";
