#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

typedef struct CMS_ContentInfo_st CMS_ContentInfo;

namespace platform::jqv {

// Keys of a provisioning profile's property list.
inline constexpr const char* kProfileUUIDKey = "UUID";
inline constexpr const char* kProfileNameKey = "Name";
inline constexpr const char* kProfileExpirationDateKey = "ExpirationDate";
inline constexpr const char* kProfileEntitlementsKey = "Entitlements";
inline constexpr const char* kProfileProvisionedDevicesKey = "ProvisionedDevices";
inline constexpr const char* kProfileDeveloperCertificatesKey = "DeveloperCertificates";
// Ours: a universal profile holds on every device; a local one was made for this watch.
inline constexpr const char* kProfileProvisionsAllDevicesKey = "ProvisionsAllDevices";
inline constexpr const char* kProfileLocalProvisionKey = "LocalProvision";

inline constexpr size_t kMaxProfileSize = 1u << 20;

// A provisioning profile: CMS SignedData around an XML property list, signed by the
// platform's software-signing certificate.
class JQVProfile {
public:
    // A profile whose signer chains to the platform root.
    static Result<std::shared_ptr<const JQVProfile>> createWithData(std::span<const uint8_t> bytes);
    // The structure only, and that the signature matches the signer it names: what a profile
    // from outside must pass before any trust decision.
    static Result<std::shared_ptr<const JQVProfile>> parse(std::span<const uint8_t> bytes);

    const Data& data() const { return data_; }
    const Value* value(const std::string& key) const { return plist_.find(key); }
    std::optional<std::string> uuid() const;
    std::optional<std::string> name() const;
    std::optional<Date> expirationDate() const;
    bool provisionsAllDevices() const;
    bool isLocal() const;
    bool listsCertificate(const Data& der) const;

    // 0 when the profile holds on the device with that identifier at that time.
    uint32_t checkValidity(const std::string& udid, Date now) const;
    // The profile is signed by the platform's software-signing certificate.
    Status verifyTrust() const;
    // Every requested entitlement is granted: equal values, a granted string ending in "*"
    // covering a requested string with that prefix, or an array whose elements all are.
    bool allowsEntitlements(const Dictionary& requested) const;

private:
    JQVProfile() = default;

    Data data_;
    Value plist_;
    std::shared_ptr<CMS_ContentInfo> cms_;
};

} // namespace platform::jqv
