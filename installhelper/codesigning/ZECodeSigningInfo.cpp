/*
 * Converts the summary of a code signature to and from a dictionary. Both directions use the same
 * key constants, so what one writes the other can read back. Optional values are left out when
 * absent, while the flags are written in either state. Reading is lenient about single values but
 * refuses input that is not a dictionary.
 */
#include "installhelper/codesigning/ZECodeSigningInfo.h"

#include "installhelper/utilities/ZELog.h"
#include "shared/installutilities/ZEValueHelpers.h"

namespace {

// These strings are the stored format. Changing one makes dictionaries written before the change
// read as if the value were absent or false.
constexpr const char* kEntitlementsKey = "com.velbin.Hullkeeper.Entitlements";
constexpr const char* kSignerIdentityKey = "SignerIdentity";
constexpr const char* kSignerOrganizationKey = "SignerOrganization";
constexpr const char* kCodeInfoIdentifierKey = "CodeInfoIdentifier";
constexpr const char* kValidatedByProfileKey = "ValidatedByProfile";
constexpr const char* kValidatedByXRRKey = "ValidatedByXRR";
constexpr const char* kAdHocSignedKey = "AdHocSigned";
constexpr const char* kValidatedByFreeProfileKey = "ValidatedByFreeProfile";

std::optional<std::string> stringFor(const platform::Value& dictionary, const char* key) {
    const platform::Value* value = dictionary.find(key);
    return value && value->isString() ? std::optional(value->asString()) : std::nullopt;
}

// A missing key is replaced by an empty value, so that absent and present entries go through the
// same conversion with false as the fallback.
bool flagFor(const platform::Value& dictionary, const char* key) {
    const platform::Value* value = dictionary.find(key);
    return shared::ZEBooleanValue(value ? *value : platform::Value(), false);
}

// Leaves the key out instead of storing an empty value, which lets the reader restore nullopt and
// not an empty string.
void setIfPresent(platform::Dictionary& out, const char* key, const std::optional<std::string>& v) {
    if (v)
        out[key] = *v;
}

} // namespace

ZECodeSigningInfo::ZECodeSigningInfo(std::optional<std::string> signerIdentity,
                                     std::optional<std::string> signerOrganization,
                                     std::optional<std::string> codeInfoIdentifier,
                                     std::optional<platform::Dictionary> entitlements,
                                     bool validatedByProfile, bool validatedByXRR,
                                     bool isAdHocSigned, bool validatedByFreeProfile)
    : signerIdentity_(std::move(signerIdentity)),
      signerOrganization_(std::move(signerOrganization)),
      codeInfoIdentifier_(std::move(codeInfoIdentifier)), entitlements_(std::move(entitlements)),
      validatedByProfile_(validatedByProfile), validatedByXRR_(validatedByXRR),
      isAdHocSigned_(isAdHocSigned), validatedByFreeProfile_(validatedByFreeProfile) {}

std::shared_ptr<ZECodeSigningInfo> ZECodeSigningInfo::initWithDictionaryRepresentation(
    const platform::Value& dictionary) {
    if (!dictionary.isDictionary()) {
        installhelper::ZELog(kZELogLevelError,
                             "-[ZECodeSigningInfo initWithDictionaryRepresentation:]",
                             "Dictionary parameter was nil or not a dictionary");
        return nullptr;
    }
    const platform::Value* entitlements = dictionary.find(kEntitlementsKey);
    std::optional<platform::Dictionary> ents;
    // An empty entitlements dictionary is kept and stays distinct from a missing one; the writer
    // makes the same distinction.
    if (entitlements && entitlements->isDictionary())
        ents = entitlements->asDictionary();
    // The last four arguments are all booleans, so a swapped pair would compile; their order must
    // follow the constructor: profile, XRR, ad hoc, free profile.
    return std::make_shared<ZECodeSigningInfo>(
        stringFor(dictionary, kSignerIdentityKey), stringFor(dictionary, kSignerOrganizationKey),
        stringFor(dictionary, kCodeInfoIdentifierKey), std::move(ents),
        flagFor(dictionary, kValidatedByProfileKey), flagFor(dictionary, kValidatedByXRRKey),
        flagFor(dictionary, kAdHocSignedKey), flagFor(dictionary, kValidatedByFreeProfileKey));
}

platform::Dictionary ZECodeSigningInfo::dictionaryRepresentation() const {
    platform::Dictionary out;
    if (entitlements_)
        out[kEntitlementsKey] = *entitlements_;
    setIfPresent(out, kSignerIdentityKey, signerIdentity_);
    setIfPresent(out, kSignerOrganizationKey, signerOrganization_);
    setIfPresent(out, kCodeInfoIdentifierKey, codeInfoIdentifier_);
    // Written even when false, so a stored dictionary has these four keys whatever the signature
    // was.
    out[kValidatedByProfileKey] = validatedByProfile_;
    out[kValidatedByXRRKey] = validatedByXRR_;
    out[kAdHocSignedKey] = isAdHocSigned_;
    out[kValidatedByFreeProfileKey] = validatedByFreeProfile_;
    return out;
}
