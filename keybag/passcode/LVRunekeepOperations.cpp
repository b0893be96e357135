// Operations not built yet: each answers 45 (not supported) until its work is written here.
#include "keybag/front/LVOperations.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd::ops {

static void notBuilt(const char* name, const LVOperationDone& done) {
    lockvaultd_log(name, "%s is not served by this build", name);
    done({{}, 45});
}

void RunekeepEnrollWithSecret(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("RunekeepEnrollWithSecret", done);
}

void RunekeepUnlockWithSecret(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("RunekeepUnlockWithSecret", done);
}

void RunekeepDebugWithDebugMask(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("RunekeepDebugWithDebugMask", done);
}

} // namespace lockvaultd::ops
