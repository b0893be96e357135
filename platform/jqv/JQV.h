#pragma once

// The code-signing policy library: validation of an executable's signature, provisioning
// profiles and their store. Result codes are those of JQVError.h; 0 is success.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/jqv/JQVError.h"
#include "platform/jqv/JQVProfile.h"

// Validation options (boolean numbers, the detached signature data).
inline constexpr const char* kJQVValidationOptionValidateSignatureOnly = "ValidateSignatureOnly";
inline constexpr const char* kJQVValidationOptionLogResourceErrors = "LogResourceErrors";
inline constexpr const char* kJQVValidationOptionAllowAdHocSigning = "AllowAdHocSigning";
inline constexpr const char* kJQVValidationOptionOnlineAuthorization = "OnlineAuthorization";
inline constexpr const char* kJQVValidationOptionTrustCacheOnly = "TrustCacheOnly";
inline constexpr const char* kJQVValidationOptionDetachedSignature = "DetachedSignature";
inline constexpr const char* kJQVValidationOptionUseSoftwareSigningCert = "UseSoftwareSigningCert";

// Keys of the info dictionary of a successful validation.
inline constexpr const char* kJQVValidationInfoValidatedByProfile = "ValidatedByProfile";
inline constexpr const char* kJQVValidationInfoSigningID = "SigningID";
inline constexpr const char* kJQVValidationInfoEntitlements = "Entitlements";
inline constexpr const char* kJQVValidationInfoSignerCertificate = "SignerCertificate";
inline constexpr const char* kJQVValidationInfoValidatedByUniversalProfile =
    "ValidatedByUniversalProfile";
inline constexpr const char* kJQVValidationInfoValidatedByLocalProfile = "ValidatedByLocalProfile";

// Posted after a profile was installed.
inline constexpr const char* kJQVProvisioningProfileInstalledNotification =
    "JQVProvisioningProfileInstalled";

// Validates the bundle (a directory whose Info.plist names its executable) or the executable
// at path. On success *info holds the results; on failure it is reset.
// A test arms kJQVValidationRaisesFault (simkernel's armFault) to make the next validations
// of a process raise the platform's exception instead, as a library fault would.
inline constexpr const char* kJQVValidationRaisesFault = "jqv.validate.raise";
uint32_t JQVValidateSignatureAndCopyInfo(const std::string& path, const platform::Dictionary& options,
                                         std::optional<platform::Dictionary>* info);

using JQVProfileRef = std::shared_ptr<const platform::jqv::JQVProfile>;

// Null unless the bytes are a profile signed under the platform root.
JQVProfileRef JQVProfileCreateWithData(std::span<const uint8_t> data);
JQVProfileRef JQVProfileCreateWithFile(const std::string& path);

// Stores the profile under its UUID; posts kJQVProvisioningProfileInstalledNotification.
uint32_t JQVInstallProvisioningProfile(const JQVProfileRef& profile);
uint32_t JQVRemoveProvisioningProfile(const std::string& uuid);
// Calls back with every installed profile that can be read, in UUID order.
uint32_t JQVEnumerateInstalledProvisioningProfiles(
    const std::function<void(const JQVProfileRef&)>& callback);

std::optional<std::string> JQVProvisioningProfileGetUUID(const JQVProfileRef& profile);
std::optional<std::string> JQVProvisioningProfileGetName(const JQVProfileRef& profile);
std::optional<platform::Date> JQVProvisioningProfileGetExpirationDate(const JQVProfileRef& profile);
std::optional<platform::Value> JQVProfileGetValue(const JQVProfileRef& profile, const std::string& key);
// 0 when the profile holds on the device udid at date.
uint32_t JQVProvisioningProfileCheckValidity(const JQVProfileRef& profile, const std::string& udid,
                                            platform::Date date);
