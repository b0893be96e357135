#include "keybag/keystore/LVVolumeMapping.h"

#include "keybag/front/LVKeyStoreErrors.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <random>

namespace lockvaultd {

namespace {

constexpr const char* kTallybookPath =
    "/System/Library/PrivateFrameworks/Tallybook.framework/Tallybook";

using TallyFunction = void (*)(const char* key, int64_t value);

struct Tallybook {
    TallyFunction add = nullptr;
    TallyFunction set = nullptr;
};

const Tallybook& tallybook() {
    static Tallybook library;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle =
            ::dlopen(platform::DevicePath(kTallybookPath).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            forward_log("LVPostTallyScalar", "Could not Open Tallybook.framework/Tallybook");
            return;
        }
        forward_log("LVPostTallyScalar", "dlopen of Tallybook succeeded");
        library.add =
            reinterpret_cast<TallyFunction>(::dlsym(handle, "TYClientAddValueForScalarKey"));
        library.set =
            reinterpret_cast<TallyFunction>(::dlsym(handle, "TYClientSetValueForScalarKey"));
    });
    return library;
}

// The volume's payload cookie; empty when it has none or it cannot be read.
platform::Data volumeCookie(int32_t cookieHandle, const std::string& volume) {
    size_t length = 0;
    int code = platform::simkernel::StratafsVolumePayloadGet(volume.c_str(), nullptr, &length);
    platform::Data cookie;
    if (code != 0) {
        forward_log("LVMapVolume", "StratafsVolumePayloadGet failed with %d", code);
        if (code == kLVVolumeNoPayload) {
            forward_log("LVMapVolume", "Not cookie in this volume, attempting to write it");
            LVSetCookie(cookieHandle, volume, &cookie);
        }
        return cookie;
    }
    forward_log("LVMapVolume", "StratafsVolumePayloadGet len reveived to be %zd", length);
    cookie.resize(length);
    code = platform::simkernel::StratafsVolumePayloadGet(volume.c_str(), cookie.data(), &length);
    if (code != 0) {
        forward_log("LVMapVolume", "Failed to  obtain cookie from the volume with error %d", code);
        cookie.clear();
        return cookie;
    }
    cookie.resize(length);
    forward_log("LVMapVolume", "Successfully obtained the cookie for the volume with length:%zd",
                length);
    return cookie;
}

} // namespace

void LVSetCookie(int32_t handle, const std::string& volume, platform::Data* cookie) {
    platform::Data bytes;
    if (jpk_get_keybag_cookie(handle, &bytes) != 0) {
        forward_log("LVSetCookie", "Failed to get keybag Cookie from JPK");
        return;
    }
    forward_log("LVSetCookie", "Retrieved keybag Cookie from JPK, setting in Stratafs volume");
    int code = platform::simkernel::StratafsVolumePayloadSet(volume.c_str(), 0, bytes.data(),
                                                             bytes.size());
    if (code != 0)
        forward_log("LVSetCookie", "StratafsVolumePayloadSet failed with %d", code);
    else
        forward_log("LVSetCookie", "StratafsVolumePayloadSet succeeded");
    if (cookie)
        *cookie = std::move(bytes);
}

uint32_t LVMapVolume(int32_t cookieHandle, int32_t owner, const std::string& volume,
                     const uint8_t volumeUuid[16]) {
    platform::Data cookie = volumeCookie(cookieHandle, volume);
    DKReturn code = jpk_set_keybag_for_volume_with_cookie(
        owner, volumeUuid, 0, cookie.empty() ? nullptr : cookie.data(), cookie.size());
    if (code == 0)
        forward_log("LVMapVolume", "jpk_set_keybag_for_volume_with_cookie SUCCESS");
    else
        forward_log("LVMapVolume", "jpk_set_keybag_for_volume_with_cookie FAIL with 0x%x", code);
    return code;
}

int LVMapDeviceBag(const std::string& mountPoint) {
    platform::simkernel::FileSystemStatus status;
    if (platform::simkernel::statFileSystem(mountPoint, &status) != 0 ||
        !(status.flags & platform::simkernel::kMountFlagContentProtect)) {
        forward_log("LVMapDeviceBag", "mount point (%s) does not support Data Protection",
                    mountPoint);
        return 0;
    }
    platform::simkernel::VolumeAttributes attributes;
    if (platform::simkernel::getVolumeAttributes(mountPoint, &attributes) != 0) {
        forward_log("LVMapDeviceBag", "Could not get %s volume attributes (errno=%d)", mountPoint,
                    errno);
        return -6;
    }
    uint32_t code = LVMapVolume(0, 0, attributes.deviceName, attributes.uuid.data());
    if (code == 0)
        return 0;
    int daemonCode = convert_keystore_error(code);
    forward_log("LVMapDeviceBag", "Could not map %s volume (ret=%d)", mountPoint, daemonCode);
    return daemonCode;
}

int LVPostTallyScalar(const char* key, int mode, int sample, int64_t value) {
    if (!key)
        return -1;
    if (sample > 0) {
        static std::mt19937 random{std::random_device{}()};
        static std::mutex randomMutex;
        std::lock_guard<std::mutex> lock(randomMutex);
        if (random() % unsigned(sample) != 0) {
            forward_log("LVPostTallyScalar", "skipping report of %s (sample 1/%d)", key, sample);
            return -1;
        }
    }
    const Tallybook& library = tallybook();
    TallyFunction function = mode == 1 ? library.set : library.add;
    if (!function) {
        forward_log("LVPostTallyScalar", mode == 1 ? "Could not find TYClientSetValueForScalarKey"
                                                   : "Could not find TYClientAddValueForScalarKey");
        return -1;
    }
    function(key, value);
    forward_log("LVPostTallyScalar", "Posted TYClientAddValueForScalarKey (%@)", key);
    return 0;
}

} // namespace lockvaultd
