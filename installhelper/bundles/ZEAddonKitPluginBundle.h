/*
 * Declares the app extension bundle together with the extension point names that it is compared
 * with. Discovery creates the objects and may give them an override parent identifier; validation
 * then builds the merged Info.plist and checks it. Point, attributes and merged plist are worked
 * out on first use and kept in the object, which is why even the simple queries are not const.
 */
#pragma once

#include <optional>
#include <string>

#include "installhelper/bundles/ZEExecutableBundle.h"

namespace installhelper {

// These names are compared with the whole point identifier, so case and every component must
// match. The two intents names also switch on the additional IntentsSupported checks during
// validation.
inline constexpr const char* kZEDialkitExtensionPoint = "com.velbin.dialkit";
inline constexpr const char* kZEOrvidIntentsExtensionPoint = "com.velbin.intents-service";
inline constexpr const char* kZEOrvidIntentsUIExtensionPoint = "com.velbin.intents-ui-service";
inline constexpr const char* kZEMessagePayloadProviderExtensionPoint = "com.velbin.message-payload-provider";
inline constexpr const char* kZEFileProviderExtensionPoint = "com.velbin.fileprovider-nonui";

// An app extension: its extension point and attributes, its Info.plist over the point's
// published defaults, the checks of its metadata, and a data container that records the app
// it belongs to. Made only from its parent bundle.
class ZEAddonKitPluginBundle : public ZEExecutableBundle {
public:
    const char* className() const override { return "ZEAddonKitPluginBundle"; }

    // Discovery that validates each found extension's prefix against `overrideParentID`.
    static std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>>
    bundlesInParentBundle(const std::shared_ptr<ZEBundle>& parent,
                          const std::optional<std::string>& overrideParentID,
                          const std::string& subDirectory, const ItemPredicate& predicate,
                          platform::Error* error);
    // Discovery without an override: the nullopt passed on leaves the override unset, so
    // validation uses the identifier of the real parent for the prefix.
    static std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>>
    bundlesInParentBundle(const std::shared_ptr<ZEBundle>& parent, const std::string& subDirectory,
                          const ItemPredicate& predicate, platform::Error* error) {
        return bundlesInParentBundle(parent, std::nullopt, subDirectory, predicate, error);
    }
    // Extensions are made from their parent bundle only: this logs and gives none.
    static std::shared_ptr<ZEAddonKitPluginBundle>
    initWithBundleParentURL(const FileURL& parent, const std::optional<std::string>& subdirectory,
                            const std::string& bundleName, platform::Error* error);

    // Both getters report what the bundle itself declares, without the point's defaults, and give
    // nullopt if the key is missing or has another type.
    std::optional<std::string> extensionPointIdentifier();
    std::optional<platform::Dictionary> extensionAttributes();
    // An extension without a point identifier answers false to each of these questions, because an
    // empty optional never equals a string.
    bool isDialkitExtension() { return extensionPointIdentifier() == kZEDialkitExtensionPoint; }
    bool isOrvidIntentsExtension() { return extensionPointIdentifier() == kZEOrvidIntentsExtensionPoint; }
    bool isOrvidIntentsUIExtension() { return extensionPointIdentifier() == kZEOrvidIntentsUIExtensionPoint; }
    bool isMessagePayloadProviderExtension() {
        return extensionPointIdentifier() == kZEMessagePayloadProviderExtensionPoint;
    }

    // Returns a copy of the merged plist, or nullopt with the error filled in. The error is not
    // touched on success.
    std::optional<platform::Dictionary> overlaidInfoPlistWithError(platform::Error* error);
    // The base with what the overlay adds where the base has nothing; dictionaries merge.
    static platform::Dictionary _overlayDictionary(const platform::Dictionary& overlay,
                                                   const platform::Dictionary& base);
    // Runs the whole metadata check and builds the merged plist itself, so nothing has to be
    // called before it except setting an override, if one is wanted.
    bool validateBundleMetadataWithError(platform::Error* error);
    // This and the JXExtension check expect the merged dictionary and not the raw Info.plist,
    // since a value they require may come from the extension point's defaults.
    bool _validateTUBEServiceWithOverlaidDictionary(const platform::Dictionary& merged, platform::Error* error);
    bool _validateJXExtensionWithOverlaidDictionary(const platform::Dictionary& merged, platform::Error* error);

    std::shared_ptr<ZEDataContainer> dataContainerCreatingIfNeeded(bool createIfNeeded, bool makeLive,
                                                                   bool* created,
                                                                   platform::Error* error) override;

    // The first-generation watch app inside this watch-app extension.
    std::shared_ptr<ZEEmbeddedWatchBundle> dialkitAppBundleWithError(platform::Error* error);
    // ZEBundle calls this on its cached extensions when it is moved itself, and being virtual it
    // reaches this override through the parent's list.
    void setBundleParentDirectoryURL(const FileURL& url) override;

    const std::optional<platform::Dictionary>& overlaidInfoPlist() const { return overlaidInfoPlist_; }
    // Whatever is set here is returned by overlaidInfoPlistWithError without looking up the point.
    // Setting nullopt makes the next call build the dictionary again.
    void setOverlaidInfoPlist(std::optional<platform::Dictionary> plist) { overlaidInfoPlist_ = std::move(plist); }
    const std::optional<std::string>& validationOverrideParentBundleID() const {
        return validationOverrideParentBundleID_;
    }
    // Has to be set before validation, which reads it to form the required identifier prefix.
    void setValidationOverrideParentBundleID(std::optional<std::string> identifier) {
        validationOverrideParentBundleID_ = std::move(identifier);
    }

protected:
    // The constructor is protected, so outside code cannot make a bare object that has no location
    // or parent; friendship lets ZEBundle's discovery do so.
    friend class ZEBundle;
    ZEAddonKitPluginBundle() = default;
    std::shared_ptr<ZEDataContainer> _dataContainerForBundle(bool createIfNeeded, bool* created,
                                                             platform::Error* error) override;

private:
    // Points into the cached Info.plist subset and is not owned by the caller.
    const platform::Dictionary* extensionDictionary();

    // The first three fields are caches filled on first success. An empty one means not found yet,
    // so the next call tries again.
    std::optional<std::string> extensionPointIdentifier_;
    std::optional<platform::Dictionary> extensionAttributes_;
    std::optional<platform::Dictionary> overlaidInfoPlist_;
    // Empty means that the real parent's identifier is used for the prefix check.
    std::optional<std::string> validationOverrideParentBundleID_;
    std::shared_ptr<ZEEmbeddedWatchBundle> wk1App_;
    std::optional<platform::Error> wk1AppError_;
};

} // namespace installhelper
