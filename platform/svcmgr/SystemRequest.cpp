/*
 * Sends one request through the shared connection, waits for the reply and turns it into a single
 * int: svcmgr's status, ESRCH when no reply came, or EINVAL when the reply holds no integer
 * status. The persona and reboot calls only pack their argument and pass that result on.
 */
#include "platform/svcmgr/SystemRequest.h"

#include "platform/svcmgr/Persona.h"
#include "platform/svcmgr/Reboot.h"
#include "platform/svcmgr/SvcmgrConnection.h"

#include <cerrno>

namespace platform::svcmgr {

int sendSystemRequest(protocol::Op op, Dictionary arguments) {
    arguments[protocol::kOpKey] = protocol::opName(op);
    auto reply = SvcmgrConnection::shared().request(std::move(arguments));
    if (!reply)
        return ESRCH;
    auto status = reply->find(protocol::kStatusKey);
    if (status == reply->end() || !status->second.isInteger())
        return EINVAL;
    return int(status->second.asInt());
}

int createPersona(uid_t uid) {
    return sendSystemRequest(protocol::Op::CreatePersona, {{protocol::kUidKey, int64_t(uid)}});
}

int destroyPersona(uid_t uid) {
    return sendSystemRequest(protocol::Op::DestroyPersona, {{protocol::kUidKey, int64_t(uid)}});
}

int requestUserspaceReboot(uint64_t flags) {
    return sendSystemRequest(protocol::Op::Reboot, {{protocol::kFlagsKey, flags}});
}

} // namespace platform::svcmgr
