/*
 * Finds app extensions inside a parent bundle, lays the published defaults of their extension
 * point under their Info.plist, and checks the result before install. Validation starts from
 * overlaidInfoPlistWithError, which needs a known extension point. It then tests the bundle
 * identifier against the parent's and the bundle's own version and name keys, and hands the merged
 * dictionary to the TUBEService and JXExtension checks in turn. The first check that fails logs,
 * fills the caller's error and ends the run. The remaining code gives an extension a data
 * container that remembers its parent app. The merged plist, the point and the attributes are
 * cached in the object once found.
 */
#include "installhelper/bundles/ZEAddonKitPluginBundle.h"

#include "installhelper/containers/ZEPluginDataContainer.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/tube/ExtensionSDK.h"

namespace installhelper {

using platform::Dictionary;
using platform::Value;

namespace {

// Every error built through appexError is logged under this one name, including those raised in
// the overlay step and in the two helper checks. The line number passed along tells them apart.
constexpr const char* kValidateFn = "-[ZEAddonKitPluginBundle validateBundleMetadataWithError:]";

// Logs the failure and returns it as an Error for the caller to store. The line is a parameter
// because __LINE__ written in here would give this helper's own position and not the check that
// failed.
template <class... Args>
platform::Error appexError(int line, int64_t code, const char* legacy, const char* format,
                           const Args&... args) {
    platform::Dictionary details;
    // A null legacy name means the error carries no details dictionary at all, not an empty one.
    // The generic overlay conversion failure uses this.
    if (legacy)
        details = ZELegacyDetails(legacy);
    return _CreateAndLogError(kValidateFn, line, ZEInstallerErrorDomain, code, nullptr,
                              legacy ? &details : nullptr, format, args...);
}

// Absent, or a string of length above 0.
bool optionalNonEmptyString(const Dictionary& d, const char* key) {
    // A present value of the wrong type is a failure here, not an absence: a missing key passes,
    // while "" and the number 5 both fail.
    auto it = d.find(key);
    return it == d.end() || (it->second.isString() && !it->second.asString().empty());
}

// For required keys: a missing key, a value that is not a string and an empty string all give
// false, so the caller reports them with one error.
bool nonEmptyString(const Dictionary& d, const char* key) {
    const std::string* s = platform::get<std::string>(d, key);
    return s && !s->empty();
}

// An empty array passes, because there is no element to object to. A caller that needs at least
// one string has to test for emptiness itself, as the IntentsSupported check does.
bool isStringArray(const Value& v) {
    if (!v.isArray())
        return false;
    for (const Value& element : v.asArray())
        if (!element.isString())
            return false;
    return true;
}

// Splits at the dots and asks for at least two parts, none of them empty. "com.velbin.dialkit" has
// three parts and passes, "dialkit" has one and fails, and "com..dialkit" fails at its empty
// middle part. The characters inside a part are not looked at.
bool validExtensionPointIdentifier(const std::string& identifier) {
    size_t parts = 0;
    size_t start = 0;
    while (true) {
        size_t dot = identifier.find('.', start);
        // After a trailing dot, start equals the string's length. substr permits that position and
        // gives an empty part, so "com.dialkit." is refused by the test below instead of being
        // counted as two parts.
        std::string part = identifier.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty())
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts >= 2;
}

} // namespace

// The shared discovery does the search and reports its own errors. This only stamps the override
// on each result, which has to happen before validation since the identifier prefix is derived
// from it. An empty result is still a success, and nullopt means the search failed.
std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>>
ZEAddonKitPluginBundle::bundlesInParentBundle(const std::shared_ptr<ZEBundle>& parent,
                                              const std::optional<std::string>& overrideParentID,
                                              const std::string& subDirectory,
                                              const ItemPredicate& predicate, platform::Error* error) {
    auto found = ZEBundle::bundlesInParentBundle<ZEAddonKitPluginBundle>(parent, subDirectory, predicate, error);
    if (found && overrideParentID)
        for (const auto& extension : *found)
            extension->setValidationOverrideParentBundleID(overrideParentID);
    return found;
}

// The error argument is left untouched, so a caller sees a null result with no reason in its
// error. Only the log records the call.
std::shared_ptr<ZEAddonKitPluginBundle>
ZEAddonKitPluginBundle::initWithBundleParentURL(const FileURL&, const std::optional<std::string>&,
                                                const std::string&, platform::Error*) {
    ZELog(kZELogLevelError, "-[ZEAddonKitPluginBundle initWithBundleParentURL:parentSubdirectory:bundleName:error:]",
          "%d", __LINE__);
    return nullptr;
}

// The returned pointer leads into the Info.plist subset cached by the base class, so it must not
// outlive this object or that cache. A JXExtension value that is not a dictionary is treated like
// a missing one.
const Dictionary* ZEAddonKitPluginBundle::extensionDictionary() {
    const Value* v = infoValue("JXExtension");
    return v && v->isDictionary() ? &v->asDictionary() : nullptr;
}

// Reads the bundle's own Info.plist and not the merged one, so it can be called during discovery,
// before any overlay exists. Only a found string is cached; when there is none, each call looks
// again and returns nullopt.
std::optional<std::string> ZEAddonKitPluginBundle::extensionPointIdentifier() {
    if (extensionPointIdentifier_)
        return extensionPointIdentifier_;
    const Dictionary* extension = extensionDictionary();
    const std::string* identifier = extension ? platform::get<std::string>(*extension, "JXExtensionPointIdentifier") : nullptr;
    if (identifier)
        extensionPointIdentifier_ = *identifier;
    return extensionPointIdentifier_;
}

// Works like extensionPointIdentifier: these are the attributes the bundle itself declares,
// without the defaults of its extension point. The caller gets a copy, so changing it does not
// alter the cache.
std::optional<Dictionary> ZEAddonKitPluginBundle::extensionAttributes() {
    if (extensionAttributes_)
        return extensionAttributes_;
    const Dictionary* extension = extensionDictionary();
    const Dictionary* attributes = extension ? platform::get<Dictionary>(*extension, "JXExtensionAttributes") : nullptr;
    if (attributes)
        extensionAttributes_ = *attributes;
    return extensionAttributes_;
}

// Starts from a copy of the base and adds to it, so neither argument changes. With overlay {A:2,
// B:3, D:{x:9, y:2}} and base {A:1, D:{x:1}} the result is {A:1, B:3, D:{x:1, y:2}}. The overlay
// is the first argument; swapping the two would let the defaults win over the bundle.
Dictionary ZEAddonKitPluginBundle::_overlayDictionary(const Dictionary& overlay, const Dictionary& base) {
    Dictionary merged = base;
    for (const auto& [key, value] : overlay) {
        // Three cases follow: a key new to the base is added, two dictionaries are merged by
        // recursion, and in every other clash the base value stays. Arrays fall in the last case,
        // so they are never joined, and a type mismatch also keeps the base.
        auto it = merged.find(key);
        if (it == merged.end())
            merged.emplace(key, value);
        else if (it->second.isDictionary() && value.isDictionary())
            it->second = Value(_overlayDictionary(value.asDictionary(), it->second.asDictionary()));
    }
    return merged;
}

// Builds the merged plist once and returns the cached copy afterwards. Failures are not cached, so
// a later call repeats the steps and logs again. The order matters, as each step needs the one
// before: the JXExtension dictionary, the point named in it, then the published entry for that
// point.
std::optional<Dictionary> ZEAddonKitPluginBundle::overlaidInfoPlistWithError(platform::Error* error) {
    if (overlaidInfoPlist_)
        return overlaidInfoPlist_;
    const std::string path = bundleURL().path();
    const std::string identifier = this->identifier().value_or("");
    const Dictionary* extension = extensionDictionary();
    if (!extension) {
        platform::setError(error, appexError(__LINE__, kZEErrorAppexBundleMissingJXExtensionDict,
                                             "AppexBundleMissingJXExtensionDict",
                                             "Appex bundle at %@ with id %@ does not define an JXExtension dictionary in its Info.plist",
                                             path, identifier));
        return std::nullopt;
    }
    // The point has to come from the bundle's own dictionary. The merged one cannot supply it,
    // because the entry to merge is looked up by this very string.
    const std::string* point = platform::get<std::string>(*extension, "JXExtensionPointIdentifier");
    if (!point) {
        platform::setError(error, appexError(__LINE__, kZEErrorAppexBundleMissingExtensionPointIdentifierString,
                                             "AppexBundleMissingExtensionPointIdentifierString",
                                             "Appex bundle at %@ with id %@ does not define a JXExtensionPointIdentifier key with a string value in the JXExtension dictionary in its Info.plist",
                                             path, identifier));
        return std::nullopt;
    }
    // No entry means that the point is not known on this system, which refuses the extension even
    // when its identifier is well formed.
    auto entry = platform::tube::tube_copy_extension_sdk_entry(point->c_str());
    if (!entry) {
        platform::setError(error, appexError(__LINE__, kZEErrorAppexBundleUnknownExtensionPointIdentifier,
                                             "AppexBundleUnknownExtensionPointIdentifier",
                                             "Appex bundle at %@ with id %@ specifies a value (%@) for the JXExtensionPointIdentifier key in the JXExtension dictionary in its Info.plist that does not correspond to a known extension point.",
                                             path, identifier, *point));
        return std::nullopt;
    }
    // The merge needs a dictionary, so an entry of another type is reported as a generic error.
    // The fault then lies with the published entry and not with the bundle, which is why neither
    // path nor identifier is in the message.
    if (!entry->isDictionary()) {
        platform::setError(error, appexError(__LINE__, kZEErrorGeneric, nullptr,
                                             "Failed to convert overlay dictionary to an JXDictionary"));
        return std::nullopt;
    }
    // infoPlistSubset() can be dereferenced here because the JXExtension dictionary found above
    // came out of it. The bundle is the base, so its own values win over the point's defaults.
    overlaidInfoPlist_ = _overlayDictionary(entry->asDictionary(), *infoPlistSubset());
    return overlaidInfoPlist_;
}

// Checks that the identifier is the parent's plus exactly one more component, then the version and
// name keys, then the merged sections. It stops at the first failure, so the error describes one
// problem even if the bundle has several.
bool ZEAddonKitPluginBundle::validateBundleMetadataWithError(platform::Error* error) {
    // An override replaces the real parent for the prefix test. Extensions nested in a Dialkit
    // extension are checked this way against that extension and not against the app that holds
    // both.
    const std::string parent = validationOverrideParentBundleID_.value_or(parentBundleID().value_or(""));
    // This runs first because it also proves that the Info.plist was read and names a known point,
    // and its error is passed on unchanged.
    auto merged = overlaidInfoPlistWithError(error);
    if (!merged)
        return false;
    const std::string path = bundleURL().path();
    const std::string identifier = this->identifier().value_or("");
    const std::string prefix = parent + ".";
    // With parent com.a.app the prefix is "com.a.app.", 10 characters long. com.a.app.w passes;
    // com.a.appw fails on the comparison, and "com.a.app." itself fails on the length, since
    // nothing would be left after the prefix.
    if (identifier.size() <= prefix.size() || identifier.compare(0, prefix.size(), prefix) != 0) {
        platform::setError(error, appexError(__LINE__, kZEErrorAppexBundleIDNotPrefixed, "AppexBundleIDNotPrefixed",
                                             "Appex bundle at \"%@\" with identifier \"%@\" does not have expected identifier prefix \"%@\"",
                                             path, identifier, prefix));
        return false;
    }
    // Only one component may follow the prefix. For com.a.app.x.y the rest is "x.y", and its dot
    // refuses the bundle.
    const std::string rest = identifier.substr(prefix.size());
    if (rest.find('.') != std::string::npos) {
        platform::setError(error, appexError(__LINE__, kZEErrorAppexBundleIDSuffixContainsPeriod,
                                             "AppexBundleIDSuffixContainsPeriod",
                                             "Appex bundle at \"%@\" with identifier \"%@\" contains a '.' in the portion after the parent app's prefix (prefix: \"%@\" ; dot in: \"%@\").'",
                                             path, identifier, prefix, rest));
        return false;
    }
    // Version and name are read from the bundle's own plist and not from merged, so a default
    // published by the extension point cannot stand in for a value that the bundle lacks.
    const Dictionary& subset = *infoPlistSubset();
    if (!nonEmptyString(subset, "BQBundleVersion")) {
        platform::setError(error, appexError(__LINE__, kZEErrorMissingBundleVersion, "MissingBundleVersion",
                                             "Appex bundle at %@ with ID %@ does not have a BQBundleVersion key with a non-zero length string value in its Info.plist",
                                             path, identifier));
        return false;
    }
    // The short version may be left out, unlike BQBundleVersion above. If it is present it must be
    // a string with content, so an empty string fails here too.
    if (!optionalNonEmptyString(subset, "BQBundleShortVersionString")) {
        platform::setError(error, appexError(__LINE__, kZEErrorIllegalBundleShortVersionString,
                                             "IllegalBundleShortVersionString",
                                             "Appex bundle at %@ with ID %@ has a BQBundleShortVersionString key with a non-string value in its Info.plist",
                                             path, identifier));
        return false;
    }
    if (!nonEmptyString(subset, "BQBundleName")) {
        platform::setError(error, appexError(__LINE__, kZEErrorMissingBundleNameString, "MissingBundleNameString",
                                             "Appex bundle at %@ with ID %@ does not have a BQBundleName key with a non-zero length string value in its Info.plist",
                                             path, identifier));
        return false;
    }
    // The second check runs only if the first passes, so the caller's error is written by one of
    // them at most.
    return _validateTUBEServiceWithOverlaidDictionary(*merged, error) &&
           _validateJXExtensionWithOverlaidDictionary(*merged, error);
}

// Takes the merged dictionary, so a TUBEService section supplied by the extension point is checked
// as if the bundle had written it. A missing section is accepted, but the package type below is
// checked in either case.
bool ZEAddonKitPluginBundle::_validateTUBEServiceWithOverlaidDictionary(const Dictionary& merged,
                                                                        platform::Error* error) {
    const std::string path = bundleURL().path();
    const std::string identifier = this->identifier().value_or("");
    auto service = merged.find("TUBEService");
    if (service != merged.end()) {
        if (!service->second.isDictionary()) {
            platform::setError(error, appexError(__LINE__, kZEErrorAppexBundleIllegalTUBEServiceDict,
                                                 "AppexBundleIllegalTUBEServiceDict",
                                                 "Appex bundle at %@ with id %@ defines a value for the \"TUBEService\" key in its Info.plist that is not a dictionary.",
                                                 path, identifier));
            return false;
        }
        const Dictionary& s = service->second.asDictionary();
        if (!optionalNonEmptyString(s, "RunLoopType")) {
            platform::setError(error, appexError(__LINE__, kZEErrorIllegalTUBEServiceRunLoopType,
                                                 "IllegalTUBEServiceRunLoopType",
                                                 "Appex bundle at %@ with id %@ has an illegal value for the RunLoopType key in the TUBEService dictionary in its Info.plist",
                                                 path, identifier));
            return false;
        }
        // An extension that runs _WUApplicationMain must have a display name of its own. The run
        // loop type may come from the point's defaults, while the name is looked up in the
        // bundle's own plist, so a default name does not satisfy this.
        const std::string* runLoop = platform::get<std::string>(s, "RunLoopType");
        if (runLoop && *runLoop == "_WUApplicationMain" && !nonEmptyString(*infoPlistSubset(), "BQBundleDisplayName")) {
            platform::setError(error, appexError(__LINE__, kZEErrorMissingBundleDisplayNameString,
                                                 "MissingBundleDisplayNameString",
                                                 "Appex bundle at %@ with ID %@ does not have a BQBundleDisplayName key with a non-zero length string value in its Info.plist",
                                                 path, identifier));
            return false;
        }
        if (!optionalNonEmptyString(s, "ServiceType")) {
            platform::setError(error, appexError(__LINE__, kZEErrorIllegalTUBEServiceServiceType,
                                                 "IllegalTUBEServiceServiceType",
                                                 "Appex bundle at %@ with id %@ has an illegal value for the ServiceType key in the TUBEService dictionary in its Info.plist",
                                                 path, identifier));
            return false;
        }
    }
    // Leaving the package type out is fine. A value that is present must be exactly the string
    // "TUBE!", and any other value, whatever its type, is put into the message.
    auto packageType = merged.find("BQBundlePackageType");
    if (packageType == merged.end() ||
        (packageType->second.isString() && packageType->second.asString() == "TUBE!"))
        return true;
    platform::setError(error, appexError(__LINE__, kZEErrorAppexBundleIllegalPackageTypeValue,
                                         "AppexBundleIllegalPackageTypeValue",
                                         "Appex bundle at %@ with id %@ has an illegal value for the BQBundlePackageType key in its Info.plist: %@",
                                         path, identifier, packageType->second));
    return false;
}

// Works on the merged JXExtension dictionary, so the point's defaults may supply a storyboard, a
// principal class or attributes. The checks go from the required keys to the optional ones, and
// those for the intents points come last.
bool ZEAddonKitPluginBundle::_validateJXExtensionWithOverlaidDictionary(const Dictionary& merged,
                                                                        platform::Error* error) {
    const std::string path = bundleURL().path();
    const std::string identifier = this->identifier().value_or("");
    // Always returns false, so a check can report and leave in one statement. It supplies exactly
    // two arguments, path and then identifier, so every format passed to it must hold two
    // placeholders in that order.
    auto fail = [&](int line, int64_t code, const char* legacy, const char* format) {
        platform::setError(error, appexError(line, code, legacy, format, path, identifier));
        return false;
    };
    const Dictionary* e = platform::get<Dictionary>(merged, "JXExtension");
    if (!e)
        return fail(__LINE__, kZEErrorAppexBundleMissingJXExtensionDict, "AppexBundleMissingJXExtensionDict",
                    "Appex bundle at %@ with id %@ does not define an JXExtension dictionary in its Info.plist");
    const std::string* storyboard = platform::get<std::string>(*e, "JXExtensionMainStoryboard");
    const std::string* principal = platform::get<std::string>(*e, "JXExtensionPrincipalClass");
    // One of the two keys is enough, but an empty string in either fails even if the other is
    // good. A storyboard of "Main" alone passes, while "Main" with an empty principal class is
    // refused.
    if ((!storyboard && !principal) || (storyboard && storyboard->empty()) || (principal && principal->empty()))
        return fail(__LINE__, kZEErrorAppexBundleMissingClassOrStoryboard, "AppexBundleMissingClassOrStoryboard",
                    "Appex bundle at %@ with id %@ does not define either an JXExtensionMainStoryboard or JXExtensionPrincipalClass key with a string value in the JXExtension dictionary in its Info.plist");
    // These three class names are optional, but a present one must be a string with content. Each
    // has its own error code so that the caller can tell which key is wrong.
    if (!optionalNonEmptyString(*e, "JXExtensionContextClass"))
        return fail(__LINE__, kZEErrorAppexBundleIllegalExtensionContextClass, "AppexBundleIllegalExtensionContextClass",
                    "Appex bundle at %@ with id %@ does not have a string value for the JXExtensionContextClass key in the JXExtension dictionary in its Info.plist");
    if (!optionalNonEmptyString(*e, "JXExtensionContextHostClass"))
        return fail(__LINE__, kZEErrorAppexBundleIllegalExtensionContextHostClass, "AppexBundleIllegalExtensionContextHostClass",
                    "Appex bundle at %@ with id %@ does not have a string value for the JXExtensionContextHostClass key in the JXExtension dictionary in its Info.plist");
    if (!optionalNonEmptyString(*e, "JXExtensionViewControllerHostClass"))
        return fail(__LINE__, kZEErrorAppexBundleIllegalExtensionViewControllerHostClass,
                    "AppexBundleIllegalExtensionViewControllerHostClass",
                    "Appex bundle at %@ with id %@ does not have a string value for the JXExtensionViewControllerHostClass key in the JXExtension dictionary in its Info.plist");
    // The bundle's value wins in the merge, so this is the same string that was used to look up
    // the point's defaults. Its form is checked next.
    const std::string* point = platform::get<std::string>(*e, "JXExtensionPointIdentifier");
    if (!point)
        return fail(__LINE__, kZEErrorAppexBundleMissingExtensionPointIdentifierString,
                    "AppexBundleMissingExtensionPointIdentifierString",
                    "Appex bundle at %@ with id %@ does not define a JXExtensionPointIdentifier key with a string value in the JXExtension dictionary in its Info.plist");
    if (!validExtensionPointIdentifier(*point))
        return fail(__LINE__, kZEErrorAppexBundleIllegalExtensionPointIdentifierString,
                    "AppexBundleIllegalExtensionPointIdentifierString",
                    "Appex bundle at %@ with id %@ does not have a legal value for the JXExtensionPointIdentifier key in the JXExtension dictionary in its Info.plist");
    auto attributes = e->find("JXExtensionAttributes");
    if (attributes == e->end())
        return true;
    if (!attributes->second.isDictionary())
        return fail(__LINE__, kZEErrorAppexBundleIllegalExtensionAttributesDict, "AppexBundleIllegalExtensionAttributesDict",
                    "Appex bundle at %@ with id %@ does not define a JXExtensionAttributes key with a dictionary value in the JXExtension dictionary in its Info.plist");
    const Dictionary& a = attributes->second.asDictionary();
    if (!optionalNonEmptyString(a, "JXExtensionPointName"))
        return fail(__LINE__, kZEErrorAppexBundleIllegalExtensionPointNameString, "AppexBundleIllegalExtensionPointNameString",
                    "Appex bundle at %@ with id %@ does not define a JXExtensionPointName key with a string value in the JXExtensionAttributes dictionary in the JXExtension dictionary in its Info.plist");
    if (!optionalNonEmptyString(a, "JXExtensionPointVersion"))
        return fail(__LINE__, kZEErrorAppexBundleIllegalExtensionPointVersionString, "AppexBundleIllegalExtensionPointVersionString",
                    "Appex bundle at %@ with id %@ does not define a JXExtensionPointVersion key with a string value in the JXExtensionAttributes dictionary in the JXExtension dictionary in its Info.plist");
    // Only the two Orvid intents points have rules beyond this line; an extension for any other
    // point is accepted here.
    if (*point != kZEOrvidIntentsExtensionPoint && *point != kZEOrvidIntentsUIExtensionPoint)
        return true;
    auto supported = a.find("IntentsSupported");
    // The emptiness test is needed as well, because isStringArray accepts an empty array and an
    // intents extension has to name at least one intent.
    if (supported == a.end() || !isStringArray(supported->second) || supported->second.asArray().empty())
        return fail(__LINE__, kZEErrorIntentsAppexMissingIntentsSupported, "IntentsAppexMissingIntentsSupported",
                    "Orvid Intents Appex bundle at %@ with id %@ does not define an IntentsSupported key with an array value containing strings in the ExtensionAttributes dictionary in the JXExtensionDictionary in its Info.plist.");
    // Restricting intents is optional, so a missing key ends the checks with success. An empty
    // array passes as well, since the loop below then has nothing to look up.
    auto restricted = a.find("IntentsRestrictedWhileLocked");
    if (restricted == a.end())
        return true;
    if (!isStringArray(restricted->second))
        return fail(__LINE__, kZEErrorIntentsAppexIntentsRestrictedFormat, "IntentsAppexIntentsRestrictedFormat",
                    "Orvid Intents Appex bundle at %@ with id %@ defines an IntentsRestrictedWhileLocked key in the ExtensionAttributes dictionary in the JXExtensionDictionary in its Info.plist, but that key's value is not an array of strings.");
    // Every restricted intent must also be a supported one. With [A, B] supported, [B] passes and
    // [B, C] fails at C. Order and repeats do not matter.
    const platform::Array& allowed = supported->second.asArray();
    for (const Value& intent : restricted->second.asArray())
        if (std::find(allowed.begin(), allowed.end(), intent) == allowed.end())
            return fail(__LINE__, kZEErrorIntentsAppexIntentsRestrictedNotSubset, "IntentsAppexIntentsRestrictedNotSubset",
                        "Orvid Intents Appex bundle at %@ with id %@ specifies a value in the IntentsRestrictedWhileLocked key's array value in the ExtensionAttributes dictionary in the JXExtensionDictionary in its Info.plist that is not a listed in the the IntentsSupported key's array.");
    return true;
}

// Names ZEPluginDataContainer as the container type. dataContainerCreatingIfNeeded casts to that
// type without a check, so the two have to be changed together.
std::shared_ptr<ZEDataContainer> ZEAddonKitPluginBundle::_dataContainerForBundle(bool createIfNeeded, bool* created,
                                                                                 platform::Error* error) {
    return ZEDataContainer::dataContainerForExecutableBundle<ZEPluginDataContainer>(*this, createIfNeeded, false,
                                                                                    created, error);
}

// Leaves the work to the base class and adds one step: a container made by this call is told which
// app the extension belongs to. A container that already existed keeps the parent it has recorded.
std::shared_ptr<ZEDataContainer> ZEAddonKitPluginBundle::dataContainerCreatingIfNeeded(bool createIfNeeded,
                                                                                       bool makeLive, bool* created,
                                                                                       platform::Error* error) {
    // A local flag is passed down because the caller may give a null created, while the step below
    // needs the answer in any case.
    bool made = false;
    auto container = ZEExecutableBundle::dataContainerCreatingIfNeeded(createIfNeeded, makeLive, &made, error);
    // Written before the container is tested, so the caller's flag is set even when the result is
    // null.
    if (created)
        *created = made;
    // The cast is static and is not checked at run time. It holds as long as containers of this
    // class are made as ZEPluginDataContainer. The identifier recorded is the real parent's, not
    // the validation override.
    if (container && made)
        std::static_pointer_cast<ZEPluginDataContainer>(container)->setParentBundleID(parentBundleID());
    return container;
}

} // namespace installhelper
