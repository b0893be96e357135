#include "keybag/userswitch/RDServerService.h"

#include "keybag/userswitch/RDProtocols.h"
#include "keybag/userswitch/RDServer.h"
#include "platform/foundation/Error.h"

#include <optional>

namespace lockvaultd {

namespace {

namespace tube = platform::tube;
using P = RDServerProtocol;
using ErrorReply = tube::OnceReply<tube::MaybeError>;
using Server = std::shared_ptr<RDServer>;
using Client = std::shared_ptr<RDClient>;

// Quota calls are not supported on this device.
constexpr int kRDQuotaNotSupported = 45;

std::optional<platform::Error> errorFor(int code) {
    if (!code)
        return std::nullopt;
    return platform::Error(platform::kPOSIXErrorDomain, code);
}

// The server answers with a POSIX code, from its queue, at most once.
RDErrorReply errorReply(ErrorReply reply) {
    auto once = std::make_shared<ErrorReply>(std::move(reply));
    return [once](int code) { (*once)(errorFor(code)); };
}

tube::RunOn here() {
    return tube::onConnectionQueue();
}

// registerXForPID:completionHandler: and the other calls that take only the pid.
template <class E, class Call> tube::Row<E> pidRow(const Server& s, const Client& c, Call call) {
    return tube::row<E>(nullptr, here(), [s, c, call](const tube::Caller&, int32_t pid,
                                                      ErrorReply r) {
        ((*s).*call)(c, pid, errorReply(std::move(r)));
    });
}

// A task call with its completion, and the form without one.
template <class E, class Call> tube::Row<E> taskRow(const Server& s, const Client& c, Call call) {
    return tube::row<E>(nullptr, here(), [s, c, call](const tube::Caller&,
                                                      const platform::Dictionary& task,
                                                      int32_t pid, ErrorReply r) {
        ((*s).*call)(c, task, pid, errorReply(std::move(r)));
    });
}
template <class E, class Call>
tube::Row<E> taskTellRow(const Server& s, const Client& c, Call call) {
    return tube::row<E>(nullptr, here(),
                        [s, c, call](const tube::Caller&, const platform::Dictionary& task,
                                     int32_t pid) { ((*s).*call)(c, task, pid, RDErrorReply()); });
}

template <class E> tube::Row<E> quotaRow() {
    return tube::row<E>(nullptr, here(), [](const tube::Caller&, int32_t, ErrorReply r) {
        r(errorFor(kRDQuotaNotSupported));
    });
}

} // namespace

tube::Service RDServerService(Server s, Client c) {
    return tube::service<P>(
        pidRow<P::RegisterUserSwitchStakeholder>(s, c,
                                                 &RDServer::registerUserSwitchStakeholderForPID),
        pidRow<P::RegisterCriticalStakeholder>(
            s, c, &RDServer::registerCriticalUserSwitchStakeholderForPID),
        pidRow<P::RegisterBubblePopStakeholder>(s, c,
                                                &RDServer::registerBubblePopStakeholderForPID),
        tube::row<P::RegisterSyncStakeholder>(
            nullptr, here(),
            [s, c](const tube::Caller&, int32_t pid, const std::string& name, ErrorReply r) {
                s->registerUserSyncStakeholderForPID(c, pid, name, errorReply(std::move(r)));
            }),
        // Answered by nobody, as callers of this service know: the dropped reply tells them.
        tube::row<P::UnregisterStakeholder>(
            nullptr, here(),
            [s, c](const tube::Caller&, int32_t pid, uint32_t status,
                   const std::optional<std::string>&,
                   ErrorReply) { s->unregisterStakeholderForPID(c, pid, status); }),
        tube::row<P::SwitchToUser>(
            nullptr, here(),
            [s, c](const tube::Caller&, const platform::Dictionary& request, const P::Data&,
                   const P::Data& context, int32_t pid, ErrorReply r) {
                s->switchToUser(c, request, context, std::nullopt, pid, errorReply(std::move(r)));
            }),
        tube::row<P::SwitchToUserWithPreferences>(
            nullptr, here(),
            [s, c](const tube::Caller&, const platform::Dictionary& request, const P::Data&,
                   const P::Data& context, const std::optional<platform::Dictionary>& preferences,
                   int32_t pid, ErrorReply r) {
                s->switchToUser(c, request, context, preferences, pid, errorReply(std::move(r)));
            }),
        pidRow<P::SwitchToLoginUser>(s, c, &RDServer::switchToLoginUserWithPID),
        tube::row<P::LoginComplete>(nullptr, here(),
                                    [s](const tube::Caller&) { s->loginComplete(); }),
        pidRow<P::TerminateSyncBubble>(s, c, &RDServer::terminateSyncBubbleForPID),
        pidRow<P::ResumeSyncBubble>(s, c, &RDServer::resumeSyncBubbleForPID),
        taskTellRow<P::AddBlockingTask>(s, c, &RDServer::addUserSwitchBlockingTask),
        taskTellRow<P::RemoveBlockingTask>(s, c, &RDServer::removeUserSwitchBlockingTask),
        taskRow<P::AddBlockingTaskWithReply>(s, c, &RDServer::addUserSwitchBlockingTask),
        taskRow<P::RemoveBlockingTaskWithReply>(s, c, &RDServer::removeUserSwitchBlockingTask),
        tube::row<P::FetchBlockingTasks>(
            nullptr, here(),
            [s](const tube::Caller&, tube::OnceReply<platform::Array> r) {
                auto once = std::make_shared<tube::OnceReply<platform::Array>>(std::move(r));
                s->fetchUserSwitchBlockingTaskList(
                    [once](platform::Array tasks) { (*once)(std::move(tasks)); });
            }),
        taskTellRow<P::AddSyncTask>(s, c, &RDServer::addUserSyncTask),
        taskTellRow<P::RemoveSyncTask>(s, c, &RDServer::removeUserSyncTask),
        taskRow<P::AddSyncTaskWithReply>(s, c, &RDServer::addUserSyncTask),
        taskRow<P::RemoveSyncTaskWithReply>(s, c, &RDServer::removeUserSyncTask),
        quotaRow<P::SuspendUserQuota>(), quotaRow<P::ReengageUserQuota>());
}

} // namespace lockvaultd
