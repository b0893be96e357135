#include "platform/simkernel/SimKernelProtocol.h"
#include "platform/simkernel/server/SimKernelServer.h"
#include "platform/tube/Message.h"

#include <cerrno>

// The user-volume requests: what the volume tools and the volume library ask of the kernel.
namespace platform::simkernel {

namespace proto = protocol;

static Dictionary errnoReply(int error) {
    return {{proto::kErrno, int64_t(error)}};
}

void SimKernelServer::volumeCreate(const tube::Message& m, const Respond& respond) {
    const Value* size = m.find(proto::kSize);
    if (!size || !size->isInteger())
        return respond(errnoReply(EINVAL));
    std::string node;
    int error = state_->volumes().createVolume(getOr<std::string>(m.body(), proto::kContainer, {}),
                                               getOr<std::string>(m.body(), proto::kName, {}),
                                               uint64_t(size->asInt()), &node);
    Dictionary body = errnoReply(error);
    if (error == 0)
        body[proto::kVolume] = node;
    respond(body);
}

void SimKernelServer::volumeDelete(const tube::Message& m, const Respond& respond) {
    respond(errnoReply(
        state_->volumes().deleteVolume(getOr<std::string>(m.body(), proto::kVolume, {}))));
}

void SimKernelServer::volumeList(const tube::Message&, const Respond& respond) {
    Array volumes;
    for (const auto& info : state_->volumes().listVolumes())
        volumes.push_back(Dictionary{{proto::kContainer, info.container},
                                     {proto::kVolume, info.bsdName},
                                     {proto::kName, info.name},
                                     {proto::kValue, info.uuid}});
    Dictionary body = errnoReply(0);
    body[proto::kVolumes] = volumes;
    respond(body);
}

void SimKernelServer::volumeCheck(const tube::Message& m, const Respond& respond) {
    const Value* repair = m.find(proto::kRepair);
    bool repairing = repair && repair->isBool() && repair->asBool();
    respond(errnoReply(state_->volumes().checkVolume(
        getOr<std::string>(m.body(), proto::kVolume, {}), repairing)));
}

void SimKernelServer::volumeMount(const tube::Message& m, const Respond& respond) {
    respond(
        errnoReply(state_->volumes().mountVolume(getOr<std::string>(m.body(), proto::kVolume, {}),
                                                 getOr<std::string>(m.body(), proto::kPath, {}))));
}

} // namespace platform::simkernel
