/*
 * Gives group containers their own type on top of the data container, so they inherit its
 * protection class handling.
 */
#pragma once

#include "installhelper/containers/ZEDataContainer.h"

namespace installhelper {

// An app group's shared container.
class ZEGroupContainer : public ZEDataContainer {
public:
    // Hides the base function of the same name, which would wrap the container as a plain
    // ZEDataContainer.
    static std::shared_ptr<ZEGroupContainer> initWithContainer(std::shared_ptr<QRVContainer> container) {
        return wrapped<ZEGroupContainer>(std::move(container));
    }
    // Looked up (or made) and made live.
    static std::shared_ptr<ZEGroupContainer> groupContainerWithIdentifier(const std::string& identifier,
                                                                          bool createIfNeeded,
                                                                          platform::Error* error);

protected:
    // Friendship is not inherited, so the grant in ZEDataContainer does not cover this type.
    friend class ZEContainer;
    using ZEDataContainer::ZEDataContainer;
};

} // namespace installhelper
