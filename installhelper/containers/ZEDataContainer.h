#pragma once

#include "installhelper/containers/ZEContainer.h"

namespace installhelper {

class ZEExecutableBundle;

// A data container, with the data-protection class the installer keeps in its metadata.
class ZEDataContainer : public ZEContainer {
public:
    static std::shared_ptr<ZEDataContainer> initWithContainer(std::shared_ptr<QRVContainer> container) {
        return wrapped<ZEDataContainer>(std::move(container));
    }
    // The bundle's data container of its class: with temporary a fresh staged one.
    template <class T = ZEDataContainer>
    static std::shared_ptr<T> dataContainerForExecutableBundle(ZEExecutableBundle& bundle, bool createIfNeeded,
                                                               bool temporary, bool* created,
                                                               platform::Error* error) {
        std::string identifier;
        const uint64_t contentClass = _dataContainerClassOf(bundle, &identifier, error);
        if (contentClass == 0)
            return nullptr;
        if (!temporary)
            return containerWithIdentifier<T>(identifier, contentClass, createIfNeeded, created, error);
        auto staged = tempContainerWithIdentifier<T>(identifier, contentClass, error);
        if (staged && created)
            *created = true;
        return staged;
    }

    // 3 until a class is stored.
    int32_t contentProtectionClass();
    void setContentProtectionClass(int32_t protectionClass);

protected:
    friend class ZEContainer;
    using ZEContainer::ZEContainer;

private:
    // The bundle's data container class and identifier; 0 with *error when it has none.
    static uint64_t _dataContainerClassOf(ZEExecutableBundle& bundle, std::string* identifier,
                                          platform::Error* error);

    int32_t contentProtectionClass_ = 0;
};

} // namespace installhelper
