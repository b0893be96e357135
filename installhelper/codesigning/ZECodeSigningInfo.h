/*
 * Holds the result of one signature validation as values that are set at construction and then
 * only read. It can be written to a dictionary, rebuilt from it and compared, which lets a stored
 * summary be checked against a new one.
 */
#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

// The immutable summary of one validated code signature, and its stored dictionary form.
class ZECodeSigningInfo {
public:
    ZECodeSigningInfo(std::optional<std::string> signerIdentity,
                      std::optional<std::string> signerOrganization,
                      std::optional<std::string> codeInfoIdentifier,
                      std::optional<platform::Dictionary> entitlements, bool validatedByProfile,
                      bool validatedByXRR, bool isAdHocSigned, bool validatedByFreeProfile);

    // Null (logged) unless the value is a dictionary; values of the wrong type count as absent.
    static std::shared_ptr<ZECodeSigningInfo> initWithDictionaryRepresentation(
        const platform::Value& dictionary);
    platform::Dictionary dictionaryRepresentation() const;

    // The accessors return references into this object, so a caller must keep it alive or copy the
    // value.
    const std::optional<std::string>& signerIdentity() const { return signerIdentity_; }
    const std::optional<std::string>& signerOrganization() const { return signerOrganization_; }
    const std::optional<std::string>& codeInfoIdentifier() const { return codeInfoIdentifier_; }
    const std::optional<platform::Dictionary>& entitlements() const { return entitlements_; }
    bool validatedByProfile() const { return validatedByProfile_; }
    bool validatedByXRR() const { return validatedByXRR_; }
    bool isAdHocSigned() const { return isAdHocSigned_; }
    bool validatedByFreeProfile() const { return validatedByFreeProfile_; }

    // Compares member by member, so absent entitlements differ from an empty dictionary, and a new
    // field takes part automatically.
    bool operator==(const ZECodeSigningInfo&) const = default;

private:
    std::optional<std::string> signerIdentity_;
    std::optional<std::string> signerOrganization_;
    std::optional<std::string> codeInfoIdentifier_;
    std::optional<platform::Dictionary> entitlements_;
    bool validatedByProfile_ = false;
    // The verifier fills this from the universal-profile flag of the validation result.
    bool validatedByXRR_ = false;
    bool isAdHocSigned_ = false;
    // The verifier fills this from the local-profile flag.
    bool validatedByFreeProfile_ = false;
};
