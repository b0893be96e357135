#include "keybag/keystore/LVSecureSave.h"

#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/keystore/LVBagCipher.h"
#include "keybag/keystore/LVDeviceCapabilities.h"
#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/keystore/LVSecureSaveTesting.h"
#include "keybag/keystore/WipedBuffer.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/SyncFileSystem.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

std::atomic<LVSaveInterruption> gInterruption{LVSaveInterruption::None};

// The wipe key and IV of one save, wiped when it goes.
struct WipeMaterial {
    std::array<uint8_t, kLVWipeKeySize> key{};
    std::array<uint8_t, kLVIVSize> iv{};
    bool fresh = false;
    ~WipeMaterial() {
        wipeMemory(key.data(), key.size());
        wipeMemory(iv.data(), iv.size());
    }
};

std::string host(const std::string& devicePath) {
    return platform::DevicePath(devicePath);
}

bool exists(const std::string& devicePath) {
    struct stat st {};
    return ::lstat(host(devicePath).c_str(), &st) == 0;
}

// Stops a save where a crash would, for tests.
bool interruptedAt(LVSaveInterruption point) {
    if (gInterruption.load() != point)
        return false;
    gInterruption.store(LVSaveInterruption::None);
    return true;
}

int loadWipeIDInfo(uint32_t lockerId, LVWipeInfo* info) {
    uint8_t record[kLVWipeInfoSize] = {};
    size_t size = sizeof(record);
    DKReturn code = loadBlastableBytes(lockerId, record, &size);
    if (code != 0 || size != kLVWipeInfoSize) {
        forward_log("loadWipeIDInfo", "Unable to load wipe info: %08x", code);
        wipeMemory(record, sizeof(record));
        return -1;
    }
    *info = LVWipeInfo::decode(record);
    wipeMemory(record, sizeof(record));
    if (info->lockerId != lockerId) {
        forward_log("loadWipeIDInfo", "Wipe Info ID is wrong: %d", info->lockerId);
        return -1;
    }
    return 0;
}

int storeWipeIDInfo(uint32_t lockerId, const WipeMaterial& material) {
    if (material.iv.size() != kLVIVSize || material.key.size() != kLVWipeKeySize) {
        forward_log("storeWipeIDInfo", "trying to store invalid iv or secret");
        return -1;
    }
    LVWipeInfo info;
    info.lockerId = lockerId;
    info.iv = material.iv;
    info.key = material.key;
    auto record = info.encode();
    DKReturn code = storeBlastableBytes(lockerId, record.data(), record.size());
    wipeMemory(record.data(), record.size());
    wipeMemory(info.key.data(), info.key.size());
    if (code != 0) {
        forward_log("storeWipeIDInfo", "Unable to save wipe info: %08x", code);
        return -1;
    }
    return 0;
}

int wipeMaterialFor(uint32_t lockerId, int mode, WipeMaterial* material) {
    if (mode == kLVSaveKeepWipeKey) {
        LVWipeInfo info;
        if (loadWipeIDInfo(lockerId, &info) != 0) {
            forward_log("LVSecureSaveObject", "Unable to load wipe info:%08x", lockerId);
            return kLVErrorGeneral;
        }
        material->key = info.key;
        material->iv = info.iv;
        wipeMemory(info.key.data(), info.key.size());
        return 0;
    }
    if (!lv_random_bytes(material->key.data(), material->key.size())) {
        forward_log("LVSecureSaveObject", "Can't create key");
        return kLVErrorGeneral;
    }
    if (!lv_random_bytes(material->iv.data(), material->iv.size())) {
        forward_log("LVSecureSaveObject", "Can't create IV");
        return kLVErrorGeneral;
    }
    material->fresh = true;
    return 0;
}

int saveNoCrypto(const platform::Dictionary& dictionary, const std::string& path) {
    std::string writing = path + ".writing";
    if (store_binary_dict(dictionary, writing) != 0)
        return kLVErrorGeneral;
    if (::rename(host(writing).c_str(), host(path).c_str()) != 0) {
        forward_log("LVSecureSaveObjectNoCrypto", "Doh! Can't rename %s to %s: %s", writing, path,
                    std::strerror(errno));
        return kLVErrorGeneral;
    }
    return 0;
}

// The encrypted wrapper of a save, on disk as the ".new" file.
int writeNewFile(const platform::Dictionary& dictionary, const std::string& path, uint32_t lockerId,
                 const WipeMaterial& material) {
    auto plain = create_binary_plist_data(platform::Value(dictionary));
    if (!plain) {
        forward_log("LVSecureSaveObject", "Can't serialize object");
        return kLVErrorAllocation;
    }
    platform::Data cipher;
    int code = lv_encrypt(material.key.data(), material.iv.data(), *plain, &cipher);
    wipeMemory(plain->data(), plain->size());
    if (code != 0)
        return code;
    platform::Dictionary wrapper{
        {kLVWrapperIVKey, platform::Value(platform::Data(material.iv.begin(), material.iv.end()))},
        {kLVWrapperWipeIdKey, platform::Value(int64_t(lockerId))},
        {kLVWrapperPayloadKey, platform::Value(std::move(cipher))},
    };
    std::string writing = path + ".writing";
    if (store_binary_dict(wrapper, writing) != 0)
        return kLVErrorGeneral;
    if (interruptedAt(LVSaveInterruption::AfterWriting))
        return kLVErrorGeneral;
    std::string fresh = path + ".new";
    if (::rename(host(writing).c_str(), host(fresh).c_str()) != 0) {
        forward_log("LVSecureSaveObject", "Error renaming %s to %s: %s", writing, fresh,
                    std::strerror(errno));
        ::unlink(host(writing).c_str());
        return kLVErrorGeneral;
    }
    platform::fs::syncFileSystemOf(host(path).c_str());
    return 0;
}

bool makeDirectory(const std::string& directory) {
    if (::mkdir(host(directory).c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    forward_log("LVSaveKeyBag", "Can't create %s: %s", directory, std::strerror(errno));
    return false;
}

std::string keyBagPath(const std::string& directory, const std::string& name) {
    return directory + "/" + name + ".kb";
}

int decryptPayload(const platform::Data& payload, const platform::Data& iv, platform::Data& key,
                   platform::Dictionary* dictionary) {
    if (iv.size() != kLVIVSize || key.size() != kLVWipeKeySize)
        return kLVErrorCipher;
    WipedBuffer plain;
    int code = lv_decrypt(key.data(), iv.data(), payload, &plain);
    wipeMemory(key.data(), key.size());
    if (code != 0)
        return code;
    auto value = convertBinaryToObject(plain.data(), plain.size());
    if (!value || !value->isDictionary())
        return kLVErrorGeneral;
    *dictionary = std::move(value->asDictionary());
    return 0;
}

} // namespace

void LVSetSaveInterruptionForTesting(LVSaveInterruption point) {
    gInterruption.store(point);
}

int LVSaveKeyBag(const platform::Dictionary& dictionary, const std::string& directory,
                 uint32_t lockerId, const std::string& name, int mode) {
    platform::Dictionary bag = dictionary;
    bag[kLVKeyBagVersionKey] = platform::Value("1");
    if (!makeDirectory(directory))
        return kLVErrorGeneral;
    std::string path = keyBagPath(directory, name);
    if (!has_effaceable_storage())
        return saveNoCrypto(bag, path);

    WipeMaterial material;
    if (int code = wipeMaterialFor(lockerId, mode, &material); code != 0)
        return code;
    if (int code = writeNewFile(bag, path, lockerId, material); code != 0)
        return code;
    if (interruptedAt(LVSaveInterruption::AfterNew))
        return kLVErrorGeneral;
    bool wipeStoreFailed = false;
    if (material.fresh && storeWipeIDInfo(lockerId, material) != 0) {
        forward_log("LVSecureSaveObject", "Oh no! Can't save wipe ID");
        wipeStoreFailed = true;
    }
    if (interruptedAt(LVSaveInterruption::AfterWipeStore))
        return kLVErrorGeneral;
    int result = cleanupSecureSave(path);
    // The clean-up has rolled the new file back; the save did not happen.
    return wipeStoreFailed ? kLVErrorGeneral : result;
}

int cleanupSecureSave(const std::string& file) {
    std::string writing = file + ".writing";
    if (::unlink(host(writing).c_str()) == 0) {
        forward_log("cleanupSecureSave", "Cleaned up %s", writing);
    } else if (errno != ENOENT) {
        forward_log("cleanupSecureSave", "Gah! Can't remove %s: %s", writing, std::strerror(errno));
        return kLVErrorCleanup;
    }
    std::string fresh = file + ".new";
    if (!exists(fresh))
        return 0;
    platform::Data payload;
    if (validateSecureFile(fresh, &payload, nullptr, nullptr) != 0)
        return kLVErrorGeneral;
    if (!payload.empty()) {
        if (::unlink(host(file).c_str()) != 0 && errno != ENOENT)
            forward_log("cleanupSecureSave", "Unable to remove original %s: %s", file,
                        std::strerror(errno));
        if (::rename(host(fresh).c_str(), host(file).c_str()) != 0) {
            forward_log("cleanupSecureSave", "Doh! Can't rename %s to %s: %s", fresh, file,
                        std::strerror(errno));
            return kLVErrorGeneral;
        }
        return 0;
    }
    forward_log("cleanupSecureSave", "IV in %s does not match wipe IV- rolling back", fresh);
    if (::unlink(host(fresh).c_str()) != 0)
        forward_log("cleanupSecureSave", "Can't remove %s- why me!? WHY ME!!!?", fresh);
    return 0;
}

int validateSecureFile(const std::string& path, platform::Data* payload, platform::Data* iv,
                       platform::Data* key) {
    auto wrapper = load_binary_dict(path);
    if (!wrapper) {
        forward_log("validateSecureFile", "Unable to load %s", path);
        return kLVErrorGeneral;
    }
    auto idValue = wrapper->find(kLVWrapperWipeIdKey);
    auto ivValue = wrapper->find(kLVWrapperIVKey);
    auto payloadValue = wrapper->find(kLVWrapperPayloadKey);
    uint32_t lockerId = 0;
    const char* missing = nullptr;
    if (idValue == wrapper->end() || !idValue->second.isInteger())
        missing = "%s missing wipeID";
    else if (ivValue == wrapper->end() || !ivValue->second.isData())
        missing = "%s missing IV";
    else if (payloadValue == wrapper->end() || !payloadValue->second.isData())
        missing = "%s missing payload";
    if (idValue != wrapper->end() && idValue->second.isInteger())
        lockerId = uint32_t(idValue->second.asInt());
    LVWipeInfo info;
    if (missing)
        forward_log("validateSecureFile", missing, path);
    if (missing || loadWipeIDInfo(lockerId, &info) != 0) {
        forward_log("validateSecureFile", "Can't load wipe info for ID:%08x", lockerId);
        return kLVErrorGeneral;
    }
    const platform::Data& fileIV = ivValue->second.asData();
    if (fileIV.size() != info.iv.size() ||
        std::memcmp(fileIV.data(), info.iv.data(), info.iv.size()) != 0) {
        forward_log("validateSecureFile", "fileIV to wipeIV mismatch, no payload returned");
        wipeMemory(info.key.data(), info.key.size());
        return 0;
    }
    if (payload)
        *payload = payloadValue->second.asData();
    if (iv)
        *iv = fileIV;
    if (key)
        key->assign(info.key.begin(), info.key.end());
    wipeMemory(info.key.data(), info.key.size());
    return 0;
}

int LVLoadLoadKeyBagFile(const std::string& directory, const std::string& name,
                         platform::Dictionary* dictionary) {
    std::string path = keyBagPath(directory, name);
    cleanupSecureSave(path);
    if (!has_effaceable_storage()) {
        auto plain = load_binary_dict(path);
        if (!plain) {
            forward_log("LVLoadLoadKeyBagFile", "Unable to load keybag with No Crypto: %d",
                        kLVErrorCipher);
            return kLVErrorCipher;
        }
        *dictionary = std::move(*plain);
        return 0;
    }
    platform::Data payload, iv, key;
    int code = validateSecureFile(path, &payload, &iv, &key);
    if (code != 0) {
        forward_log("LVLoadLoadKeyBagFile", "Failed to vaildate keybag file:%d", code);
        forward_log("LVLoadLoadKeyBagFile", "Can't load secure keybag Object: %d", code);
        code = kLVErrorGeneral;
    } else if (payload.empty()) {
        forward_log("LVLoadLoadKeyBagFile", "Validated keybag with no payloiad");
        code = kLVErrorNoPayload;
    } else {
        code = decryptPayload(payload, iv, key, dictionary);
    }
    wipeMemory(key.data(), key.size());
    if (code != 0)
        forward_log("LVLoadLoadKeyBagFile", "Unable to load keybag with Crypto: %d", code);
    return code;
}

} // namespace lockvaultd
