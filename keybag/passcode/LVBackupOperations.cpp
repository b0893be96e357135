// Operations not built yet: each answers 45 (not supported) until its work is written here.
#include "keybag/front/LVOperations.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd::ops {

static void notBuilt(const char* name, const LVOperationDone& done) {
    lockvaultd_log(name, "%s is not served by this build", name);
    done({{}, 45});
}

void registerBackupBag(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("registerBackupBag", done);
}

void getBackupBlobreply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("getBackupBlobreply", done);
}

void getBackupkeyForInodeOrCryptoID(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("getBackupkeyForInodeOrCryptoID", done);
}

void startBackupSessionwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("startBackupSessionwithReply", done);
}

void stopBackupSessionwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("stopBackupSessionwithReply", done);
}

void stashCreatewithSecret(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("stashCreatewithSecret", done);
}

void stashCommitwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("stashCommitwithReply", done);
}

void stashVerifywithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("stashVerifywithReply", done);
}

void stashLoadwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("stashLoadwithReply", done);
}

void stashDestroywithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("stashDestroywithReply", done);
}

} // namespace lockvaultd::ops
