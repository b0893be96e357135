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

LVSessionRecord requestedSession(const Dict& options) {
    return options ? copyUserSessionWithOptions(*options) : nullptr;
}

void replyRecord(const LVSessionRecord& record, LVDictReply& reply) {
    reply(*record, std::nullopt);
}

void replyBlob(const char* path, LVDataReply& reply) {
    auto blob = deCryptOpaqueStuff(path);
    if (!blob)
        return reply(std::nullopt, lv_error(kBlobFailure));
    reply(std::move(*blob), std::nullopt);
}

void deleteBlob(const char* name, const char* path, LVErrorReply& reply) {
    if (::unlink(platform::DevicePath(path).c_str()) != 0) {
        int error = errno;
        lockvaultd_log(name, "could not delete %s: %d", path, error);
        return reply(lv_error(error));
    }
    reply(std::nullopt);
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

void listAllUserSessionIDsWithAReply(const LVCaller&, LVListReply reply) {
    lockvaultd_log("listAllUserSessionIDsWithAReply", "listAllUserSessionIDsWithAReply: Start");
    // Served on the connection's queue; the table is the user-session queue's.
    auto ids = findAllUserSessionIDs();
    lockvaultd_log("listAllUserSessionIDsWithAReply", "listAllUserSessionIDsWithAReply: End");
    reply(std::move(ids), std::nullopt);
}

void retrieveUserSessionBlobwithReply(const LVCaller&, LVDataReply reply) {
    replyBlob(kLVNextSessionOpaqueFile, reply);
}

void deleteUserSessionBlobwithReply(const LVCaller&, LVErrorReply reply) {
    deleteBlob("deleteUserSessionBlobwithReply", kLVNextSessionOpaqueFile, reply);
}

void setUserSessionSecureBackupBlob(const LVCaller&, Data blob, LVErrorReply reply) {
    if (!blob || !enCryptOpaqueStuff(*blob, kLVNextSessionZRBOpaqueFile))
        return reply(lv_error(kBlobFailure));
    reply(std::nullopt);
}

void retrieveUserSessionSecureBackupBlobwithReply(const LVCaller&, LVDataReply reply) {
    replyBlob(kLVNextSessionZRBOpaqueFile, reply);
}

void deleteUserSessionSecureBlobwithReply(const LVCaller&, LVErrorReply reply) {
    deleteBlob("deleteUserSessionSecureBlobwithReply", kLVNextSessionZRBOpaqueFile, reply);
}

void getUserSessionAttributes(const LVCaller& caller, Dict options, LVDictReply reply) {
    LVSessionRecord record = requestedSession(options);
    if (!record) {
        lockvaultd_log("getUserSessionAttributes",
                       "getUserSessionAttributes: could not find the requested session");
        return reply(std::nullopt, lv_error(kNoSuchSession));
    }
    refreshSpaceFigures(caller.env().volumes, record);
    replyRecord(record, reply);
}

void setUserSessionAttributes(const LVCaller&, Dict changes, LVDictReply reply) {
    LVSessionRecord record = requestedSession(changes);
    if (!record) {
        lockvaultd_log("setUserSessionAttributes",
                       "setUserSessionAttributes: could not find the requested session");
        return reply(std::nullopt, lv_error(kNoSuchSession));
    }
    for (const auto& row : kSettableAttributes)
        setUserSessionAttributeOfType(*record, *changes, row.key, row.type);
    postUserChanged("setUserSessionAttributes");
    replyRecord(record, reply);
}

void foregroundUserSessionAttributesWithReply(const LVCaller&, LVDictReply reply) {
    LVSessionRecord record = findUsersessionByForeground();
    if (!record) {
        lockvaultd_log("foregroundUserSessionAttributesWithReply",
                       "Did not find any session in UserSessionConfigured");
        return reply(std::nullopt, lv_error(kNoSuchSession));
    }
    replyRecord(record, reply);
}

void userSessionLRUInfoWithReply(const LVCaller&, LVListReply reply) {
    const auto& lru = lv_user_session_globals().lruTable;
    if (!lru)
        return reply(std::nullopt, std::nullopt);
    reply(platform::Array(lru->begin(), lru->end()), std::nullopt);
}

} // namespace lockvaultd::ops
