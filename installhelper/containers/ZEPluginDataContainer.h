/*
 * Declares the data container type for app extensions, which adds a stored parent identifier to
 * what ZEDataContainer offers.
 */
#pragma once

#include "installhelper/containers/ZEDataContainer.h"

namespace installhelper {

// An app extension's data container, with the identifier of the app that owns it.
class ZEPluginDataContainer : public ZEDataContainer {
public:
    static std::shared_ptr<ZEPluginDataContainer> initWithContainer(std::shared_ptr<QRVContainer> container) {
        return wrapped<ZEPluginDataContainer>(std::move(container));
    }
    static std::shared_ptr<ZEPluginDataContainer>
    pluginDataContainerWithIdentifier(const std::string& identifier, bool createIfNeeded, bool* created,
                                      platform::Error* error) {
        return containerWithIdentifier<ZEPluginDataContainer>(identifier, 4, createIfNeeded, created, error);
    }

    // Empty when the container has no string stored under the key; that case is logged as an
    // error.
    std::optional<std::string> parentBundleID();
    void setParentBundleID(const std::optional<std::string>& identifier);

protected:
    friend class ZEContainer;
    using ZEDataContainer::ZEDataContainer;

private:
    // Empty means not known yet, not that there is no parent.
    std::optional<std::string> parentBundleID_;
};

} // namespace installhelper
