/*
 * Turns calls on the simulated kernel's facilities into request dictionaries and unpacks the
 * replies into C-style results. Failures surface in three ways: posixRequest() sets errno and
 * gives -1, the multi-user calls pass on a driver return code, and the payload calls return the
 * error number itself. Calls that ask about the mount holding a path first run it through
 * resolveDevicePath(), so the kernel is sent a device path with its links followed. Nothing is
 * cached between calls; the one piece of state is the flag that decides whether reboot() stops its
 * caller.
 */
#include "platform/simkernel/KernelFacilities.h"

#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/SimKernelChannel.h"
#include "platform/simkernel/SimKernelProtocol.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform::simkernel {

namespace proto = protocol;

static std::atomic<bool> gRebootStopsCaller{true};

// The reply of a POSIX-style request: 0, or -1 with errno set.
static int posixRequest(Dictionary message, Dictionary* reply = nullptr) {
    // No reply at all and a reply without an error number both end as EIO, so a malformed answer
    // never passes for success.
    auto result = SimKernelChannel::shared().request(std::move(message));
    if (!result) {
        errno = EIO;
        return -1;
    }
    int error = int(replyInt(*result, proto::kErrno, EIO));
    // The error number is read before this move empties the result. The caller gets the reply even
    // when the request failed.
    if (reply)
        *reply = std::move(*result);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

// The device path of a device or host path, with symbolic links followed as far as the
// path exists (a mount is found by where the path really lies).
static std::string resolveDevicePath(const std::string& path) {
    // Climbs from the full path towards the root until realpath() succeeds, keeping the cut-off
    // tail in `rest`. If only /private/var exists, "/private/var/a/b" fails twice, `rest` grows to
    // "/b" and then "/a/b", and the result is "/private/var" + "/a/b". An empty result means no
    // place was found; the callers turn it into ENOENT.
    std::string root = deviceRoot();
    // The added "/" keeps a sibling whose name merely starts with the root's name from counting as
    // a host path.
    bool isHost = path == root || path.rfind(root + "/", 0) == 0;
    std::string host = isHost ? path : DevicePath(path);
    std::string rest;
    for (;;) {
        char real[PATH_MAX];
        if (::realpath(host.c_str(), real)) {
            std::string device = devicePathOf(real);
            if (device.empty())
                return {};
            // `rest` starts with a slash, so a device path of "/" is dropped first; otherwise "/x"
            // would come out as "//x".
            if (!rest.empty())
                device = (device == "/" ? "" : device) + rest;
            return device;
        }
        // Stopping at a leading slash keeps `host` from shrinking to an empty string and ends the
        // loop.
        auto slash = host.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return {};
        rest = host.substr(slash) + rest;
        host.resize(slash);
    }
}

int sysctlByName(const char* name, void* oldValue, size_t* oldLength, const void* newValue,
                 size_t newLength) {
    // An old-value buffer needs a length, since its capacity is read from there; a length without
    // a buffer is a size query.
    if (!name || (oldValue && !oldLength)) {
        errno = EINVAL;
        return -1;
    }
    Dictionary message{{proto::kOp, proto::kOpSysctl}, {proto::kName, name}};
    if (newValue) {
        const auto* bytes = static_cast<const uint8_t*>(newValue);
        message[proto::kValue] = Data(bytes, bytes + newLength);
    }
    Dictionary reply;
    if (posixRequest(std::move(message), &reply) != 0)
        return -1;
    // A caller without a length wants no old value back, so success of the request is enough.
    if (!oldLength)
        return 0;
    const Value* value = nullptr;
    if (auto it = reply.find(proto::kValue); it != reply.end() && it->second.isData())
        value = &it->second;
    size_t size = value ? value->asData().size() : 0;
    // On ENOMEM neither the buffer nor *oldLength changes. With a null buffer the check is skipped
    // and *oldLength receives the needed size.
    if (oldValue && size > *oldLength) {
        errno = ENOMEM;
        return -1;
    }
    if (oldValue && size > 0)
        std::memcpy(oldValue, value->asData().data(), size);
    *oldLength = size;
    return 0;
}

// *flags is written only on success, so a failed call leaves the caller's word as it was.
DKReturn hostGetMultiuserConfigFlags(uint32_t* flags) {
    if (!flags)
        return kDKReturnBadArgument;
    Dictionary reply;
    DKReturn code = requestCode({{proto::kOp, proto::kOpGetMultiuser}}, &reply);
    if (code == 0)
        *flags = uint32_t(replyInt(reply, proto::kValue, 0));
    return code;
}

DKReturn hostSetMultiuserConfigFlags(uint32_t flags) {
    return requestCode({{proto::kOp, proto::kOpSetMultiuser}, {proto::kValue, uint64_t(flags)}});
}

// The request is recorded before the process is stopped; if recording fails, the caller lives on
// and sees -1.
int reboot(int howto, const std::string& reason) {
    if (posixRequest({{proto::kOp, proto::kOpReboot},
                      {proto::kHowTo, int64_t(howto)},
                      {proto::kReason, reason}}) != 0)
        return -1;
    if (!gRebootStopsCaller.load())
        return 0;
    // A reboot ends every process; the harness boots the device again.
    ::kill(::getpid(), SIGKILL);
    // Keeps control from ever returning to the caller once the kill has been sent.
    for (;;)
        ::pause();
}

void setRebootStopsCallerForTesting(bool stops) {
    gRebootStopsCaller.store(stops);
}

std::string consolePath() {
    return DevicePath("/dev/console");
}

// Never fails: a missing field or one of the wrong type becomes an empty string or 0, so an empty
// Value gives a default status.
static FileSystemStatus statusFromValue(const Value& value) {
    FileSystemStatus status;
    auto text = [&](const char* key) {
        const Value* v = value.find(key);
        return v && v->isString() ? v->asString() : std::string();
    };
    auto number = [&](const char* key) {
        const Value* v = value.find(key);
        return v && v->isInteger() ? v->asInt() : 0;
    };
    status.mountedFrom = text("mountedFrom");
    status.mountOnName = text("mountOnName");
    status.typeName = text("typeName");
    status.flags = uint32_t(number("flags"));
    // The id travels as two separate signed words; unmountByFsid() sends them back in the same
    // order, so an id from statFileSystem() or mountTable() can be handed to it unchanged.
    status.fsid.val[0] = int32_t(number("fsid0"));
    status.fsid.val[1] = int32_t(number("fsid1"));
    return status;
}

int statFileSystem(const std::string& path, FileSystemStatus* status) {
    std::string device = resolveDevicePath(path);
    if (device.empty()) {
        errno = ENOENT;
        return -1;
    }
    Dictionary reply;
    if (posixRequest({{proto::kOp, proto::kOpStatFs}, {proto::kPath, device}}, &reply) != 0)
        return -1;
    // A null `status` is allowed and leaves just the check that the path resolves and the request
    // succeeds.
    if (status) {
        auto it = reply.find(proto::kStatus);
        *status = statusFromValue(it == reply.end() ? Value() : it->second);
    }
    return 0;
}

std::vector<FileSystemStatus> mountTable() {
    Dictionary reply;
    if (posixRequest({{proto::kOp, proto::kOpMounts}}, &reply) != 0)
        return {};
    std::vector<FileSystemStatus> mounts;
    auto it = reply.find(proto::kMounts);
    if (it == reply.end() || !it->second.isArray())
        return mounts;
    for (const Value& entry : it->second.asArray())
        mounts.push_back(statusFromValue(entry));
    return mounts;
}

int unmountByFsid(const FileSystemId& fsid, uint32_t flags) {
    return posixRequest({{proto::kOp, proto::kOpUnmount},
                         {proto::kFsid, Array{int64_t(fsid.val[0]), int64_t(fsid.val[1])}},
                         {proto::kFlags, uint64_t(flags)}});
}

int getVolumeAttributes(const std::string& path, VolumeAttributes* attributes) {
    std::string device = resolveDevicePath(path);
    if (device.empty()) {
        errno = ENOENT;
        return -1;
    }
    Dictionary reply;
    if (posixRequest({{proto::kOp, proto::kOpVolumeAttributes}, {proto::kPath, device}}, &reply) !=
        0)
        return -1;
    if (!attributes)
        return 0;
    const Value* name = reply.count(proto::kName) ? &reply.at(proto::kName) : nullptr;
    const Value* uuid = reply.count(proto::kValue) ? &reply.at(proto::kValue) : nullptr;
    // Both fields are checked before either is stored, so *attributes is never half filled. The
    // length test also guards the copy below, which always takes 16 bytes.
    if (!name || !name->isString() || !uuid || !uuid->isData() || uuid->asData().size() != 16) {
        errno = EIO;
        return -1;
    }
    attributes->deviceName = name->asString();
    std::memcpy(attributes->uuid.data(), uuid->asData().data(), 16);
    return 0;
}

int StratafsVolumePayloadGet(const char* volume, void* buffer, size_t* length) {
    if (!volume || !length)
        return EINVAL;
    auto result = SimKernelChannel::shared().request(
        {{proto::kOp, proto::kOpPayloadGet}, {proto::kVolume, volume}});
    if (!result)
        return EIO;
    // The kernel's number is returned as it came, which lets kVolumePayloadMissing through
    // although it is no errno value. The global errno is not set here.
    int error = int(replyInt(*result, proto::kErrno, EIO));
    if (error != 0)
        return error;
    const Value* payload = result->count(proto::kValue) ? &result->at(proto::kValue) : nullptr;
    if (!payload || !payload->isData())
        return EIO;
    size_t size = payload->asData().size();
    // *length changes only on success. A 40-byte payload offered a 16-byte buffer gives ERANGE and
    // leaves *length at 16; a call with a null buffer then reports 40.
    if (buffer) {
        if (size > *length)
            return ERANGE;
        std::memcpy(buffer, payload->asData().data(), size);
    }
    *length = size;
    return 0;
}

int StratafsVolumePayloadSet(const char* volume, uint32_t flags, const void* payload,
                             size_t length) {
    // A null payload is accepted only with length 0, which sends empty data. The upper bound is
    // checked before the bytes are copied into the request.
    if (!volume || (!payload && length > 0) || length > proto::kMaxStructIn)
        return EINVAL;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    auto result =
        SimKernelChannel::shared().request({{proto::kOp, proto::kOpPayloadSet},
                                            {proto::kVolume, volume},
                                            {proto::kFlags, uint64_t(flags)},
                                            {proto::kValue, Data(bytes, bytes + length)}});
    if (!result)
        return EIO;
    return int(replyInt(*result, proto::kErrno, EIO));
}

// A failed request, a missing field and a value that is not a boolean all read as unlocked.
bool deviceIsLocked() {
    Dictionary reply;
    if (requestCode({{proto::kOp, proto::kOpLockState}}, &reply) != 0)
        return false;
    auto it = reply.find(proto::kLocked);
    return it != reply.end() && it->second.isBool() && it->second.asBool();
}

// The marker file is checked first, so without it no request is made.
int takeFault(const char* fault) {
    std::string marker = DevicePath(std::string("/.sim/") + proto::kFaultsArmedMarker);
    if (::access(marker.c_str(), F_OK) != 0)
        return 0;
    auto reply = SimKernelChannel::shared().request({{proto::kOp, proto::kOpTakeFault},
                                                     {proto::kName, fault}});
    // Unlike posixRequest(), both defaults are 0: a lost or incomplete reply must not look like an
    // armed failure.
    return reply ? int(replyInt(*reply, proto::kErrno, 0)) : 0;
}

int protectionClassChange(int32_t current, int32_t next) {
    auto reply = SimKernelChannel::shared().request({{proto::kOp, proto::kOpProtectionClass},
                                                     {proto::kCurrent, int64_t(current)},
                                                     {proto::kValue, int64_t(next)}});
    // No reply means no rule is enforced, hence 0, whereas a reply that lacks the error number is
    // refused with EIO.
    return reply ? int(replyInt(*reply, proto::kErrno, EIO)) : 0;
}

} // namespace platform::simkernel
