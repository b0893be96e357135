// Operations that read or change session attributes and the blobs handed over across a
// switch. The service runs each on the user-session queue.
#include "keybag/daemon/LVEnvironment.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/service/LVOperations.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"

#include <cerrno>
#include <unistd.h>

namespace lockvaultd::ops {

namespace {

constexpr int kNoSuchSession = 22;
constexpr int kBlobFailure = 5;

using Type = platform::Value::Type;

struct AttributeRow {
    const char* key;
    Type type;
};

// What a client may change, in the order it is copied.
constexpr AttributeRow kSettableAttributes[] = {
    {kQLVUserSessionNameKey, Type::String},     {kQLVUserSessionFirstNameKey, Type::String},
    {kQLVUserSessionLastNameKey, Type::String}, {kQLVUserSessionDisplayNameKey, Type::String},
    {kQLVUserSessionOpaqueDataKey, Type::Data}, {kQLVUserSessionFileInfoKey, Type::String},
    {kQLVUserSessionAuditorKey, Type::Bool},    {kQLVUserSessionCloudLoginTimeStampKey, Type::Date},
    {kQLVUserSessionDisabledKey, Type::Bool},
};

const platform::Dictionary* requestDictionary(const LVOperationRequest& request) {
    if (request.arguments.empty() || !request.arguments[0].isDictionary())
        return nullptr;
    return &request.arguments[0].asDictionary();
}

LVSessionRecord requestedSession(const LVOperationRequest& request) {
    const platform::Dictionary* dict = requestDictionary(request);
    return dict ? copyUserSessionWithOptions(*dict) : nullptr;
}

void replyRecord(const LVSessionRecord& record, const LVOperationDone& done) {
    done({{platform::Value(*record)}, 0});
}

void replyBlob(const char* path, const LVOperationDone& done) {
    auto blob = deCryptOpaqueStuff(path);
    if (!blob)
        return done({{platform::Value()}, kBlobFailure});
    done({{std::move(*blob)}, 0});
}

void deleteBlob(const char* name, const char* path, const LVOperationDone& done) {
    if (::unlink(platform::DevicePath(path).c_str()) != 0) {
        int error = errno;
        lockvaultd_log(name, "could not delete %s: %d", path, error);
        return done({{}, error});
    }
    done({{}, 0});
}

// Space figures are fresh for a device without user volumes, or for the users whose volume
// is mounted: the one in front and the sync-bubble user.
void refreshSpaceFigures(const LVUserSessionVolumeEnvironment& volumes,
                         const LVSessionRecord& record) {
    const auto& g = lv_user_session_globals();
    int32_t uid = dict_get_int(*record, kQLVUserSessionIDKey);
    bool mounted = dict_get_bool(*record, kQLVUserSessionForegroundKey) ||
                   (g.currentSyncBubbleUID != -1 && uid == g.currentSyncBubbleUID);
    if (!g.isNative || mounted)
        volumes.refreshSpaceFigures(*record);
}

void postUserChanged(const char* name) {
    lockvaultd_log(name, "lockvaultd %s posting notification: %s\n", name,
                   kLockvaultUserChangedNotificationToken);
    notify_post(kLockvaultUserChangedNotificationToken);
}

} // namespace

void listAllUserSessionIDsWithAReply(const LVOperationRequest&, LVOperationDone done) {
    lockvaultd_log("listAllUserSessionIDsWithAReply", "listAllUserSessionIDsWithAReply: Start");
    // Served on the connection's queue; the table is the user-session queue's.
    auto ids = findAllUserSessionIDs();
    lockvaultd_log("listAllUserSessionIDsWithAReply", "listAllUserSessionIDsWithAReply: End");
    done({{ids ? platform::Value(std::move(*ids)) : platform::Value()}, 0});
}

void retrieveUserSessionBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    replyBlob(kLVNextSessionOpaqueFile, done);
}

void deleteUserSessionBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    deleteBlob("deleteUserSessionBlobwithReply", kLVNextSessionOpaqueFile, done);
}

void setUserSessionSecureBackupBlob(const LVOperationRequest& request, LVOperationDone done) {
    if (request.arguments.empty() || !request.arguments[0].isData())
        return done({{}, kBlobFailure});
    if (!enCryptOpaqueStuff(request.arguments[0].asData(), kLVNextSessionZRBOpaqueFile))
        return done({{}, kBlobFailure});
    done({{}, 0});
}

void retrieveUserSessionSecureBackupBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    replyBlob(kLVNextSessionZRBOpaqueFile, done);
}

void deleteUserSessionSecureBlobwithReply(const LVOperationRequest&, LVOperationDone done) {
    deleteBlob("deleteUserSessionSecureBlobwithReply", kLVNextSessionZRBOpaqueFile, done);
}

void getUserSessionAttributes(const LVOperationRequest& request, LVOperationDone done) {
    LVSessionRecord record = requestedSession(request);
    if (!record) {
        lockvaultd_log("getUserSessionAttributes",
                       "getUserSessionAttributes: could not find the requested session");
        return done({{platform::Value()}, kNoSuchSession});
    }
    refreshSpaceFigures(request.env().volumes, record);
    replyRecord(record, done);
}

void setUserSessionAttributes(const LVOperationRequest& request, LVOperationDone done) {
    LVSessionRecord record = requestedSession(request);
    if (!record) {
        lockvaultd_log("setUserSessionAttributes",
                       "setUserSessionAttributes: could not find the requested session");
        return done({{platform::Value()}, kNoSuchSession});
    }
    const platform::Dictionary& changes = *requestDictionary(request);
    for (const auto& row : kSettableAttributes)
        setUserSessionAttributeOfType(*record, changes, row.key, row.type);
    postUserChanged("setUserSessionAttributes");
    replyRecord(record, done);
}

void foregroundUserSessionAttributesWithReply(const LVOperationRequest&, LVOperationDone done) {
    LVSessionRecord record = findUsersessionByForeground();
    if (!record) {
        lockvaultd_log("foregroundUserSessionAttributesWithReply",
                       "Did not find any session in UserSessionConfigured");
        return done({{platform::Value()}, kNoSuchSession});
    }
    replyRecord(record, done);
}

void userSessionLRUInfoWithReply(const LVOperationRequest&, LVOperationDone done) {
    const auto& lru = lv_user_session_globals().lruTable;
    if (!lru)
        return done({{platform::Value()}, 0});
    done({{platform::Value(platform::Array(lru->begin(), lru->end()))}, 0});
}

} // namespace lockvaultd::ops
