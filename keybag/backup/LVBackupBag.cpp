#include "keybag/backup/LVBackupBag.h"

#include "keybag/backup/LVBackupKeysCache.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVKeyBagLog.h"

namespace lockvaultd {

int register_backup_bag(const platform::Data& bag, const void* secret, size_t secretLength,
                        platform::Data* blob, bool deleteDatabases) {
    if (bag.empty())
        return -1;
    int32_t handle = -1;
    DKReturn code = jpk_load_bag(bag.data(), bag.size(), &handle);
    if (code != 0) {
        forward_log("register_backup_bag", "Can't read OTA Backup bag: %x.", code);
        return -1;
    }
    platform::Data answer;
    code = jpk_register_backup_bag(0, handle, uint64_t(reinterpret_cast<uintptr_t>(secret)),
                                   int32_t(secretLength), blob ? &answer : nullptr);
    int result = 0;
    if (code != 0) {
        forward_log("register_backup_bag", "Can't register OTA Backup bag with VelbinKeyStore: %x.",
                    code);
        result = -1;
    } else {
        if (blob)
            *blob = std::move(answer);
        if (deleteDatabases)
            lv_delete_backup_databases();
    }
    jpk_unload_bag(handle);
    return result;
}

int unregister_backup_bag() {
    DKReturn code = jpk_unregister_backup_bag(0);
    if (code != 0) {
        forward_log("unregister_backup_bag",
                    "Can't unregister OTA Backup bag with VelbinKeyStore: %x.", code);
        return -1;
    }
    lv_delete_backup_databases();
    return 0;
}

int lockvaultd_registerbackup(const platform::Data* bag, const void* secret,
                              size_t secretLength) {
    forward_log("lockvaultd_registerbackup", "handle_registerbackupbag");
    if (!bag) {
        int result = unregister_backup_bag();
        // Forget the stored bag even when the key store kept it: a stale copy must not come back.
        LVSetSystemBagBackupKeys(nullptr);
        return result;
    }
    platform::Data blob;
    int result = register_backup_bag(*bag, secret, secretLength, &blob, true);
    if (result != 0 || blob.empty())
        return result;
    // The client must not be told the bag is kept when the keybag file does not hold it.
    return LVSetSystemBagBackupKeys(&blob) == 0 ? 0 : -1;
}

} // namespace lockvaultd
