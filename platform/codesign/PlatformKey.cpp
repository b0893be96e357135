#include "platform/codesign/PlatformKey.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/foundation/DevicePath.h"

#include <cstdlib>
#include <filesystem>

namespace platform::codesign {

Result<PublicKey> platformPublicKey() {
    return PublicKey::load(DevicePath(kPlatformPublicKeyDevicePath));
}

Result<PrivateKey> platformPrivateKey(const std::string& path) {
    if (!path.empty())
        return PrivateKey::load(path);
    const char* env = std::getenv(kPlatformKeyEnvironment);
    if (!env || !*env)
        return codesignError(CodeSigningErrorCode::KeyUnavailable,
                             std::string("no signing key: pass --key or set ") +
                                 kPlatformKeyEnvironment);
    return PrivateKey::load(env);
}

Status installPublicKey(const std::string& hostRoot, const std::string& pubKeyPath) {
    auto key = PublicKey::load(pubKeyPath);
    if (!key)
        return key.error();
    std::filesystem::path target =
        std::filesystem::path(hostRoot) / std::string(kPlatformPublicKeyDevicePath).substr(1);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "cannot create " + target.parent_path().string());
    return key->save(target.string());
}

} // namespace platform::codesign
