#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class Value;
}

namespace installhelper {

class ZEDataContainer;
class ZEExecutableBundle;

// Gives a new data container the protection class its bundle's entitlements ask for. The
// container manager applies it later; a failure is only logged.
class ZEContainerProtectionManager {
public:
    static ZEContainerProtectionManager& defaultManager();

    void setDataProtectionOnDataContainer(const std::shared_ptr<ZEDataContainer>& container,
                                          ZEExecutableBundle& bundle, bool retryIfLocked);
    // The class the entitlements ask for; 0 for none or an unknown name.
    static int32_t dataProtectionClassForEntitlements(const platform::Value& entitlements);

private:
    ZEContainerProtectionManager() = default;
};

} // namespace installhelper
