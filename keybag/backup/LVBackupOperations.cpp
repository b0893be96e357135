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

namespace {

// Positions of the arguments in their selectors.
constexpr size_t kBackupBagArgument = 0;
constexpr size_t kBackupKeyIdArgument = 0;
constexpr size_t kStashModeArgument = 2;

} // namespace

static int32_t callerBagHandle(const LVOperationRequest& request) {
    return persona_bag_handle(request.caller.persona);
}

static void replyCode(const LVOperationDone& done, int code) {
    done({{}, code});
}

static void replyData(const LVOperationDone& done, std::optional<platform::Data> data,
                      int missing) {
    if (!data) {
        done({{platform::Value()}, missing});
        return;
    }
    done({{platform::Value(std::move(*data))}, 0});
}

void registerBackupBag(const LVOperationRequest& request, LVOperationDone done) {
    const platform::Array& args = request.arguments;
    const platform::Data* bag = nullptr;
    if (args.size() > kBackupBagArgument && args[kBackupBagArgument].isData())
        bag = &args[kBackupBagArgument].asData();
    const LVSecret& secret = request.oldSecret;
    replyCode(done, lockvaultd_registerbackup(bag, secret.bytes, secret.length));
}

void getBackupBlobreply(const LVOperationRequest& request, LVOperationDone done) {
    auto blob = lockvaultd_getpasscodeblob(request.caller.persona, 1);
    done({{blob ? platform::Value(std::move(*blob)) : platform::Value()}, 0});
}

void getBackupkeyForInodeOrCryptoID(const LVOperationRequest& request, LVOperationDone done) {
    const platform::Array& args = request.arguments;
    if (args.size() <= kBackupKeyIdArgument || !args[kBackupKeyIdArgument].isInteger()) {
        replyData(done, std::nullopt, EINVAL);
        return;
    }
    replyData(done, lockvaultd_getbackupkeyOnQueue(args[kBackupKeyIdArgument].asUInt()), EINVAL);
}

void startBackupSessionwithReply(const LVOperationRequest&, LVOperationDone done) {
    replyCode(done, lockvaultd_backupsessionOnQueue(true));
}

void stopBackupSessionwithReply(const LVOperationRequest&, LVOperationDone done) {
    replyCode(done, lockvaultd_backupsessionOnQueue(false));
}

void stashCreatewithSecret(const LVOperationRequest& request, LVOperationDone done) {
    const platform::Array& args = request.arguments;
    uint32_t mode = args.size() > kStashModeArgument && args[kStashModeArgument].isInteger()
                        ? uint32_t(args[kStashModeArgument].asUInt())
                        : 0;
    const LVSecret& secret = request.oldSecret;
    replyCode(done, lockvaultd_stashcreate(callerBagHandle(request), secret.bytes, secret.length,
                                           mode));
}

void stashCommitwithReply(const LVOperationRequest& request, LVOperationDone done) {
    replyCode(done, lockvaultd_stashcommit(callerBagHandle(request)));
}

void stashVerifywithReply(const LVOperationRequest& request, LVOperationDone done) {
    uint32_t state = 0;
    int code = lockvaultd_stashverify(callerBagHandle(request), &state);
    done({{platform::Value(int64_t(state))}, code});
}

void stashLoadwithReply(const LVOperationRequest&, LVOperationDone done) {
    replyData(done, lockvaultd_stashload(), EINVAL);
}

void stashDestroywithReply(const LVOperationRequest&, LVOperationDone done) {
    replyCode(done, lockvaultd_stashdestroy());
}

} // namespace lockvaultd::ops
