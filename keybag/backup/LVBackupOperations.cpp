// Operations 5 to 14: the backup bag, the backup-keys cache and the stash. The front has put
// each on its queue (5, 6, 10–12, 14 the passcode queue; 7–9 the database queue).
#include "keybag/service/LVOperations.h"

#include "keybag/backup/LVBackupBag.h"
#include "keybag/backup/LVBackupKeysCache.h"
#include "keybag/backup/LVStash.h"
#include "keybag/passcode/LVPasscodeChange.h"
#include "keybag/passcode/LVPersonaBagHandle.h"

#include <cerrno>

namespace lockvaultd::ops {

static int32_t callerBagHandle(const LVCaller& caller) {
    return persona_bag_handle(caller.persona);
}

static void replyData(LVDataReply& reply, std::optional<platform::Data> data, int missing) {
    if (!data)
        return reply(std::nullopt, lv_error(missing));
    reply(std::move(*data), std::nullopt);
}

void registerBackupBag(const LVCaller&, Data bag, LVSecret secret, LVErrorReply reply) {
    reply(lv_error(lockvaultd_registerbackup(bag ? &*bag : nullptr, secret.bytes, secret.length)));
}

void getBackupBlobreply(const LVCaller& caller, LVDataReply reply) {
    reply(lockvaultd_getpasscodeblob(caller.persona, 1), std::nullopt);
}

void getBackupkeyForInodeOrCryptoID(const LVCaller&, int64_t id, LVDataReply reply) {
    replyData(reply, lockvaultd_getbackupkeyOnQueue(uint64_t(id)), EINVAL);
}

void startBackupSessionwithReply(const LVCaller&, LVErrorReply reply) {
    reply(lv_error(lockvaultd_backupsessionOnQueue(true)));
}

void stopBackupSessionwithReply(const LVCaller&, LVErrorReply reply) {
    reply(lv_error(lockvaultd_backupsessionOnQueue(false)));
}

void stashCreatewithSecret(const LVCaller& caller, LVSecret secret, int64_t mode,
                           LVErrorReply reply) {
    reply(lv_error(lockvaultd_stashcreate(callerBagHandle(caller), secret.bytes, secret.length,
                                          uint32_t(mode))));
}

void stashCommitwithReply(const LVCaller& caller, LVErrorReply reply) {
    reply(lv_error(lockvaultd_stashcommit(callerBagHandle(caller))));
}

void stashVerifywithReply(const LVCaller& caller, LVIntReply reply) {
    uint32_t state = 0;
    int code = lockvaultd_stashverify(callerBagHandle(caller), &state);
    reply(int64_t(state), lv_error(code));
}

void stashLoadwithReply(const LVCaller&, LVDataReply reply) {
    replyData(reply, lockvaultd_stashload(), EINVAL);
}

void stashDestroywithReply(const LVCaller&, LVErrorReply reply) {
    reply(lv_error(lockvaultd_stashdestroy()));
}

} // namespace lockvaultd::ops
