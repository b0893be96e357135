#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// What the daemon knows of one identifier's code signature: the info dictionary, the child
// bundles that name it as parent, three flags and its data container class. A blank entry
// (everything absent, false or 0) means no info, which the write path turns into a deletion.
namespace crated {

// Keys of the code-signing info dictionary, its entitlements and registration options.
inline constexpr const char* kQRVCodeSigningEntitlementsKey = "com.velbin.Hullkeeper.Entitlements";
inline constexpr const char* kQRVCachedEntitlementsKey = "Entitlements";
inline constexpr const char* kQRVApplicationGroupsEntitlement =
    "com.velbin.security.application-groups";
inline constexpr const char* kQRVSystemGroupsEntitlement = "com.velbin.security.system-groups";
inline constexpr const char* kQRVSystemGroupContainersEntitlement =
    "com.velbin.security.system-group-containers";
inline constexpr const char* kQRVSystemContainerEntitlement =
    "com.velbin.security.system-container";
inline constexpr const char* kQRVOptionDataContainerClass =
    "com.velbin.Hullkeeper.DataContainerClass";
inline constexpr const char* kQRVOptionParentBundleID = "com.velbin.Hullkeeper.ParentBundleID";
inline constexpr const char* kQRVOptionPlaceholderEntitlements =
    "com.velbin.Hullkeeper.PlaceholderEntitlements";
inline constexpr const char* kQRVOptionRegByCaller = "RegByCaller";

class QRVCodeSigningEntry {
public:
    QRVCodeSigningEntry() = default;
    QRVCodeSigningEntry(platform::Dictionary codeSigningInfo, uint64_t dataContainerClass);
    explicit QRVCodeSigningEntry(platform::Dictionary codeSigningInfo)
        : QRVCodeSigningEntry(std::move(codeSigningInfo), 0) {}
    // The legacy mapping file's form: "CodeSigningInfo", "ChildBundleIds", "Invalid",
    // "Placeholder", "RegisteredByCaller", "DataContainerClass".
    static QRVCodeSigningEntry fromSerializedDictionary(const platform::Dictionary& serialized);

    bool isInvalid() const { return invalid_; }
    void setInvalid(bool invalid) { invalid_ = invalid; }
    bool isPlaceholder() const { return placeholder_; }
    void setPlaceholder(bool placeholder) { placeholder_ = placeholder; }
    bool isRegisteredByCaller() const { return registeredByCaller_; }
    void setRegisteredByCaller(bool registeredByCaller) {
        registeredByCaller_ = registeredByCaller;
    }
    // Serialized forms may hold any value here; only a dictionary is usable info.
    const std::optional<platform::Value>& codeSigningInfo() const { return codeSigningInfo_; }
    const platform::Dictionary* codeSigningInfoDictionary() const;
    void setCodeSigningInfo(std::optional<platform::Value> info) {
        codeSigningInfo_ = std::move(info);
    }
    const std::optional<platform::Value>& childBundleIdentifiers() const {
        return childBundleIdentifiers_;
    }
    void setChildBundleIdentifiers(std::optional<platform::Value> children) {
        childBundleIdentifiers_ = std::move(children);
    }
    uint64_t dataContainerClass() const { return dataContainerClass_; }
    void setDataContainerClass(uint64_t dataContainerClass) {
        dataContainerClass_ = dataContainerClass;
    }

    // An absent dictionary or array never equals an empty one; child order matters.
    bool isEqual(const QRVCodeSigningEntry& other) const;
    uint64_t hash() const;
    std::string description() const;

private:
    bool invalid_ = false;
    bool placeholder_ = false;
    bool registeredByCaller_ = false;
    std::optional<platform::Value> codeSigningInfo_;
    std::optional<platform::Value> childBundleIdentifiers_;
    uint64_t dataContainerClass_ = 0;
};

} // namespace crated
