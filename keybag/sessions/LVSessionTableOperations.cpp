// Operations not built yet: each answers 45 (not supported) until its work is written here.
#include "keybag/front/LVOperations.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd::ops {

static void notBuilt(const char* name, const LVOperationDone& done) {
    lockvaultd_log(name, "%s is not served by this build", name);
    done({{}, 45});
}

void listAllUserSessionIDsWithAReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("listAllUserSessionIDsWithAReply", done);
}

void retrieveUserSessionBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("retrieveUserSessionBlobwithReply", done);
}

void deleteUserSessionBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("deleteUserSessionBlobwithReply", done);
}

void setUserSessionSecureBackupBlob(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("setUserSessionSecureBackupBlob", done);
}

void retrieveUserSessionSecureBackupBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("retrieveUserSessionSecureBackupBlobwithReply", done);
}

void deleteUserSessionSecureBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("deleteUserSessionSecureBlobwithReply", done);
}

void getUserSessionAttributes(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("getUserSessionAttributes", done);
}

void setUserSessionAttributes(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("setUserSessionAttributes", done);
}

void foregroundUserSessionAttributesWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("foregroundUserSessionAttributesWithReply", done);
}

void userSessionLRUInfoWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("userSessionLRUInfoWithReply", done);
}

} // namespace lockvaultd::ops
