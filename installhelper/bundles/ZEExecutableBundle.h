#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "installhelper/bundles/ZEBundle.h"

namespace installhelper {

// A bundle with an executable: every app, extension, framework, service bundle and VPN
// plug-in. It checks the executable and keeps the install type and unique install ID that
// the file manager stores on the bundle directory.
class ZEExecutableBundle : public ZEBundle {
public:
    const char* className() const override { return "ZEExecutableBundle"; }

    std::optional<std::string> executableName();
    FileURL executableURL();
    // The highest SDK any slice links; 0 when the executable cannot be read.
    uint32_t maxLinkedSDKVersion();

    std::optional<uint64_t> rnInstallTypeWithError(platform::Error* error);
    bool setRNInstallType(uint64_t installType, platform::Error* error);
    uint32_t rnInstallType() const { return rnInstallType_; }

    std::optional<std::string> uniqueInstallIDWithError(platform::Error* error);
    std::optional<std::string> uniqueInstallIDSettingIfNotSetWithError(platform::Error* error);
    std::optional<std::string> setUniqueInstallIDWithError(platform::Error* error);

    // The container class a data container of this type has; 0 for none.
    uint64_t dataContainerContentClass();
    // "VPNPlugin", else "WUVPNPlugin", as an array of strings.
    std::optional<platform::Array> vpnPluginIdentifiers();
    // Mode 0755 on the executable, unless the bundle is launch-prohibited or a placeholder.
    bool makeExecutableWithError(platform::Error* error);
    // Installs "embedded.mobileprovision" when the bundle has one; failures are only logged.
    using ProgressBlock = std::function<void(const std::string& status, int64_t percent)>;
    void installEmbeddedProvisioningProfileWithProgress(const ProgressBlock& progress);

protected:
    friend class ZEBundle;
    ZEExecutableBundle() = default;
    bool _validateWithError(platform::Error* error) override;

private:
    uint32_t rnInstallType_ = 0;
};

} // namespace installhelper
