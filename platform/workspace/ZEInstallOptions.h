#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>

namespace platform::workspace {

// The key of a coordinator's install options that makes the app a removable built-in one.
inline constexpr const char* kZESystemAppInstallKey = "SystemAppInstall";

// How a coordinated install is to be done.
class ZEInstallOptions {
public:
    void setInstallTargetType(uint64_t type) { targetType_ = type; }
    void setRnInstallType(uint64_t type) { rnInstallType_ = type; }
    void setSystemAppInstall(bool systemApp) { systemAppInstall_ = systemApp; }
    uint64_t installTargetType() const { return targetType_; }
    uint64_t rnInstallType() const { return rnInstallType_; }
    bool systemAppInstall() const { return systemAppInstall_; }

    Dictionary dictionary() const {
        return {{"InstallTargetType", targetType_},
                {"RNInstallType", rnInstallType_},
                {kZESystemAppInstallKey, systemAppInstall_}};
    }

private:
    uint64_t targetType_ = 0;
    uint64_t rnInstallType_ = 0;
    bool systemAppInstall_ = false;
};

} // namespace platform::workspace
