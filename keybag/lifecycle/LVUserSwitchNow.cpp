#include "keybag/lifecycle/LVUserSwitchNow.h"

#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/Reboot.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace lockvaultd {

namespace {

void putWord(uint8_t* at, int32_t value) {
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

int32_t getWord(const uint8_t* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(at[i]) << (8 * i);
    return int32_t(v);
}

// The simulated USB device controller: the off-bus request is kept where tests look.
struct DKUSBDeviceController {};

DKUSBDeviceController* DKUSBDeviceControllerCreate() {
    static DKUSBDeviceController controller;
    return &controller;
}

int DKUSBDeviceControllerForceOffBus(DKUSBDeviceController*, int offBus) {
    std::string path = platform::DevicePath(kLVUSBControllerState);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    platform::Dictionary state;
    if (auto old = platform::readPropertyListFile(path); old.ok() && old->isDictionary())
        state = old->asDictionary();
    state["ForceOffBus"] = int64_t(offBus);
    const platform::Value* requests = state.count("Requests") ? &state["Requests"] : nullptr;
    state["Requests"] = (requests && requests->isInteger() ? requests->asInt() : 0) + 1;
    return platform::writePropertyListFile(path, state, platform::PropertyListFormat::Xml).ok()
               ? 0
               : EIO;
}

void refreshForegroundFigures() {
    if (findCurrentForegroundID() == kLVLoginWindowUID || !lv_user_session_globals().isNative)
        return;
    if (auto foreground = findUsersessionByForeground())
        updateNativeUserSessionStats(*foreground);
}

void mountIfNeeded(const LVSessionRecord& record, int32_t uid) {
    if (uid == kLVLoginWindowUID || !dict_get_bool(*record, kLVUserSessionNeedsMountKey))
        return;
    const char* name = "USRSwitchNow";
    lockvaultd_log(name, "MOUNTING Stratafs User Volume for uid:%d", uid);
    if (mountStratafsUserVolume(*record))
        lockvaultd_log(name, "Mounted new User Voume for uid %d", uid);
    else
        lockvaultd_log(name, "Failed to Mount new User Voume for uid %d", uid);
}

void leaveBusAndReboot() {
    const char* name = "USRSwitchNow";
    lockvaultd_log(name, "Saved nextuser session for reboot");
    int offBus = DKUSBDeviceControllerForceOffBus(DKUSBDeviceControllerCreate(), 1);
    if (offBus != 0)
        lockvaultd_log(name, "USB ForceOffBus failed: %d", offBus);
    lockvaultd_log(name, "Starting USERSPACE REBOOT");
    int result = platform::svcmgr::requestUserspaceReboot(platform::svcmgr::kRebootUserspace);
    // Once it has the request the service manager ends its daemons, this one too.
    lockvaultd_log(name, "reboot2 returned %d", result);
}

} // namespace

bool writeNextSessionRecord(const LVNextSessionRecord& record) {
    const char* name = "SaveNextSession";
    uint8_t plain[kLVNextSessionRecordSize] = {};
    putWord(plain, record.nextUID);
    putWord(plain + 4, record.foregroundUID);
    uint8_t wrapped[kLVNextSessionWrappedCapacity] = {};
    size_t wrappedLength = sizeof(wrapped);
    uint32_t classOut = 0;
    DKReturn code = jpk_wrap_key(plain, sizeof(plain), kLVNextSessionKeyClass, kJPKSystemBagHandle,
                                 wrapped, &wrappedLength, &classOut);
    if (code != 0) {
        lockvaultd_log(name, "failed to key_class_f wrap by jpk_wrap_key: 0x%x", code);
        return false;
    }
    lockvaultd_log(name, "before wrap size :%lu, after wrap size :%d", sizeof(plain),
                   int(wrappedLength));
    platform::Dictionary file{
        {kLVBlobFileLengthKey, int64_t(wrappedLength)},
        {kLVBlobFileBlobKey, platform::Data(wrapped, wrapped + wrappedLength)},
    };
    if (store_binary_dict(file, kLVNextSessionFile) != 0) {
        lockvaultd_log(name, "failed to write nextsession dict");
        return false;
    }
    return true;
}

std::optional<LVNextSessionRecord> readNextSessionRecord() {
    const char* name = "setupUserSessionEarlyBoot";
    auto file = load_binary_dict(kLVNextSessionFile);
    if (!file) {
        lockvaultd_log(name, "failed to read nextsession dict");
        return std::nullopt;
    }
    const platform::Data* blob = dict_get_data(*file, kLVBlobFileBlobKey);
    if (!blob) {
        lockvaultd_log(name, "failed to get data blob out of read nextsession.kb");
        return std::nullopt;
    }
    uint8_t plain[kLVNextSessionRecordSize] = {};
    size_t length = sizeof(plain);
    if (jpk_unwrap_key(blob->data(), blob->size(), kLVNextSessionKeyClass, kJPKSystemBagHandle,
                       plain, &length) != 0 ||
        length < 8) {
        lockvaultd_log(name, "Failed to unwrap dict blob with classF");
        return std::nullopt;
    }
    if (length != kLVNextSessionRecordSize)
        lockvaultd_log(name, "unwrapped next session of %zu bytes, expected %zu", length,
                       kLVNextSessionRecordSize);
    return LVNextSessionRecord{getWord(plain), getWord(plain + 4)};
}

bool USRSwitchNow(const LVSessionRecord& record, const std::optional<platform::Data>& opaque) {
    const char* name = "USRSwitchNow";
    if (!record)
        return false;
    refreshForegroundFigures();
    int32_t uid = dict_get_int(*record, kQLVUserSessionIDKey);
    lv_session_lifecycle_state().nextSessionUID = uid;
    mountIfNeeded(record, uid);
    SaveAllUserSessions();
    bool saved = writeNextSessionRecord({uid, findCurrentForegroundID()});
    if (!saved)
        lockvaultd_log(name, "Encrypting next session failed");
    if (opaque) {
        lockvaultd_log(name, "SaveNextSession, BLOB with length %ld", long(opaque->size()));
        enCryptOpaqueStuff(*opaque, kLVNextSessionOpaqueFile);
    }
    if (!saved) {
        lockvaultd_log(name, "Save next switch session failed");
        return false;
    }
    leaveBusAndReboot();
    return true;
}

} // namespace lockvaultd
