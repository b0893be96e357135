#include "platform/simkernel/StratafsVolumes.h"

#include "platform/simkernel/SimKernelChannel.h"
#include "platform/simkernel/SimKernelProtocol.h"

#include <cerrno>
#include <cstring>

namespace platform::simkernel {

namespace proto = protocol;

static int errnoOf(Dictionary message, Dictionary* reply = nullptr) {
    auto result = SimKernelChannel::shared().request(std::move(message));
    if (!result)
        return EIO;
    int error = int(replyInt(*result, proto::kErrno, EIO));
    if (reply)
        *reply = std::move(*result);
    return error;
}

static std::string textOf(const Value& entry, const char* key) {
    const Value* v = entry.find(key);
    return v && v->isString() ? v->asString() : std::string();
}

bool copyStratafsVolumes(std::vector<StratafsVolumeEntry>* volumes) {
    Dictionary reply;
    if (errnoOf({{proto::kOp, proto::kOpVolumeList}}, &reply) != 0)
        return false;
    auto it = reply.find(proto::kVolumes);
    if (it == reply.end() || !it->second.isArray())
        return false;
    volumes->clear();
    for (const Value& entry : it->second.asArray()) {
        StratafsVolumeEntry volume{textOf(entry, proto::kContainer), textOf(entry, proto::kVolume),
                                   textOf(entry, proto::kName)};
        const Value* uuid = entry.find(proto::kValue);
        if (uuid && uuid->isData() && uuid->asData().size() == 16)
            std::memcpy(volume.uuid.data(), uuid->asData().data(), 16);
        volumes->push_back(std::move(volume));
    }
    return true;
}

int createStratafsVolume(const std::string& container, const std::string& name, uint64_t size,
                         std::string* bsdName) {
    Dictionary reply;
    int error = errnoOf({{proto::kOp, proto::kOpVolumeCreate},
                         {proto::kContainer, container},
                         {proto::kName, name},
                         {proto::kSize, size}},
                        &reply);
    if (error == 0 && bsdName)
        *bsdName = textOf(Value(reply), proto::kVolume);
    return error;
}

int StratafsVolumeDelete(const char* volume) {
    if (!volume)
        return EINVAL;
    return errnoOf({{proto::kOp, proto::kOpVolumeDelete}, {proto::kVolume, volume}});
}

int checkStratafsVolume(const std::string& volume, bool repair) {
    return errnoOf(
        {{proto::kOp, proto::kOpVolumeCheck}, {proto::kVolume, volume}, {proto::kRepair, repair}});
}

int mountStratafsVolume(const std::string& volume, const std::string& mountOn) {
    return errnoOf(
        {{proto::kOp, proto::kOpVolumeMount}, {proto::kVolume, volume}, {proto::kPath, mountOn}});
}

} // namespace platform::simkernel
