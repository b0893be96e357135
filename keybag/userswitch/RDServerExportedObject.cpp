#include "keybag/userswitch/RDServerExportedObject.h"

#include "keybag/userswitch/RDProtocols.h"
#include "keybag/userswitch/RDServer.h"
#include "platform/foundation/Error.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/ExportedObject.h"

#include <map>
#include <optional>

namespace lockvaultd {

namespace {

using platform::Array;
using platform::tube::ReplyCallback;
using Handler = platform::tube::ExportedObject::Handler;

// Quota calls are not supported on this device.
constexpr int kRDQuotaNotSupported = 45;

RDErrorReply errorReply(ReplyCallback reply) {
    return [reply](int code) {
        platform::Value error;
        if (code)
            error =
                platform::tube::errorToValue(platform::Error(platform::kPOSIXErrorDomain, code));
        reply({std::move(error)});
    };
}

int32_t pidArg(const Array& a, size_t i) {
    return int32_t(a[i].asInt());
}

std::optional<platform::Data> dataArg(const Array& a, size_t i) {
    return a[i].isData() ? std::optional(a[i].asData()) : std::nullopt;
}

std::optional<platform::Dictionary> dictionaryArg(const Array& a, size_t i) {
    return a[i].isDictionary() ? std::optional(a[i].asDictionary()) : std::nullopt;
}

using Server = std::shared_ptr<RDServer>;
using Client = std::shared_ptr<RDClient>;

void addRegistrations(std::map<std::string, Handler>& h, const Server& s, const Client& c) {
    using namespace rdsel;
    h[kRegisterUserSwitchStakeholder] = [s, c](const Array& a, ReplyCallback r) {
        s->registerUserSwitchStakeholderForPID(c, pidArg(a, 0), errorReply(r));
    };
    h[kRegisterCriticalStakeholder] = [s, c](const Array& a, ReplyCallback r) {
        s->registerCriticalUserSwitchStakeholderForPID(c, pidArg(a, 0), errorReply(r));
    };
    h[kRegisterBubblePopStakeholder] = [s, c](const Array& a, ReplyCallback r) {
        s->registerBubblePopStakeholderForPID(c, pidArg(a, 0), errorReply(r));
    };
    h[kRegisterSyncStakeholder] = [s, c](const Array& a, ReplyCallback r) {
        s->registerUserSyncStakeholderForPID(c, pidArg(a, 0), a[1].asString(), errorReply(r));
    };
    // Answered by nobody, as callers of this service know.
    h[kUnregisterStakeholder] = [s, c](const Array& a, ReplyCallback) {
        s->unregisterStakeholderForPID(c, pidArg(a, 0), uint32_t(a[1].asUInt()));
    };
    h[kTerminateSyncBubble] = [s, c](const Array& a, ReplyCallback r) {
        s->terminateSyncBubbleForPID(c, pidArg(a, 0), errorReply(r));
    };
    h[kResumeSyncBubble] = [s, c](const Array& a, ReplyCallback r) {
        s->resumeSyncBubbleForPID(c, pidArg(a, 0), errorReply(r));
    };
}

void addSwitches(std::map<std::string, Handler>& h, const Server& s, const Client& c) {
    using namespace rdsel;
    h[kSwitchToUser] = [s, c](const Array& a, ReplyCallback r) {
        s->switchToUser(c, a[0].asDictionary(), dataArg(a, 2), std::nullopt, pidArg(a, 3),
                        errorReply(r));
    };
    h[kSwitchToUserWithPreferences] = [s, c](const Array& a, ReplyCallback r) {
        s->switchToUser(c, a[0].asDictionary(), dataArg(a, 2), dictionaryArg(a, 3), pidArg(a, 4),
                        errorReply(r));
    };
    h[kSwitchToLoginUser] = [s, c](const Array& a, ReplyCallback r) {
        s->switchToLoginUserWithPID(c, pidArg(a, 0), errorReply(r));
    };
    h[kLoginComplete] = [s](const Array&, ReplyCallback) { s->loginComplete(); };
    for (const char* quota : {kSuspendUserQuota, kReengageUserQuota})
        h[quota] = [](const Array&, ReplyCallback r) { errorReply(r)(kRDQuotaNotSupported); };
}

// A task call with or without its completion.
template <class Call>
Handler taskHandler(const Server& s, const Client& c, Call call, bool replies) {
    return [s, c, call, replies](const Array& a, ReplyCallback r) {
        ((*s).*call)(c, a[0].asDictionary(), pidArg(a, 1),
                     replies ? errorReply(r) : RDErrorReply());
    };
}

void addTasks(std::map<std::string, Handler>& h, const Server& s, const Client& c) {
    using namespace rdsel;
    h[kAddBlockingTask] = taskHandler(s, c, &RDServer::addUserSwitchBlockingTask, false);
    h[kAddBlockingTaskWithReply] = taskHandler(s, c, &RDServer::addUserSwitchBlockingTask, true);
    h[kRemoveBlockingTask] = taskHandler(s, c, &RDServer::removeUserSwitchBlockingTask, false);
    h[kRemoveBlockingTaskWithReply] =
        taskHandler(s, c, &RDServer::removeUserSwitchBlockingTask, true);
    h[kAddSyncTask] = taskHandler(s, c, &RDServer::addUserSyncTask, false);
    h[kAddSyncTaskWithReply] = taskHandler(s, c, &RDServer::addUserSyncTask, true);
    h[kRemoveSyncTask] = taskHandler(s, c, &RDServer::removeUserSyncTask, false);
    h[kRemoveSyncTaskWithReply] = taskHandler(s, c, &RDServer::removeUserSyncTask, true);
    h[kFetchBlockingTasks] = [s](const Array&, ReplyCallback r) {
        s->fetchUserSwitchBlockingTaskList(
            [r](Array tasks) { r({platform::Value(std::move(tasks))}); });
    };
}

} // namespace

std::shared_ptr<platform::tube::ExportedObject>
RDServerExportedObject(std::shared_ptr<RDServer> server, std::shared_ptr<RDClient> client) {
    std::map<std::string, Handler> handlers;
    addRegistrations(handlers, server, client);
    addSwitches(handlers, server, client);
    addTasks(handlers, server, client);
    return std::make_shared<platform::tube::ExportedObject>(std::move(handlers));
}

} // namespace lockvaultd
