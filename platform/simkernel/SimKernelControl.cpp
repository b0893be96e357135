#include "platform/simkernel/SimKernelControl.h"

#include "platform/simkernel/SimKernelChannel.h"
#include "platform/simkernel/SimKernelProtocol.h"

#include <thread>

namespace platform::simkernel {

namespace proto = protocol;

static constexpr const char* kControlErrorDomain = "com.velbin.simkernel";

// A hook request: its reply, or an error carrying the driver code it answered.
static Result<Dictionary> hook(Dictionary message) {
    std::string op = message[proto::kOp].asString();
    auto reply = SimKernelChannel::shared().request(std::move(message));
    if (!reply)
        return reply.error();
    int64_t code = replyInt(*reply, proto::kReturn, kDKReturnError);
    if (code != 0)
        return Error::withDescription(kControlErrorDomain, code, op + " failed");
    return reply;
}

static Status hookStatus(Dictionary message) {
    auto reply = hook(std::move(message));
    if (!reply)
        return reply.error();
    return {};
}

bool isRunning() {
    return SimKernelChannel::shared().request({{proto::kOp, proto::kOpPing}}).ok();
}

bool waitUntilRunning(Clock::Duration timeout) {
    auto deadline = Clock::deadline(timeout);
    while (!isRunning()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Status injectPortMessage(int32_t id, uint32_t word0, uint32_t word1) {
    return hookStatus({{proto::kOp, proto::kOpInject},
                       {proto::kId, int64_t(id)},
                       {proto::kWord0, uint64_t(word0)},
                       {proto::kWord1, uint64_t(word1)}});
}

Status failNextCall(uint32_t selector, DKReturn code, const std::string& className) {
    return hookStatus({{proto::kOp, proto::kOpFailNext},
                       {proto::kClass, className},
                       {proto::kSelector, uint64_t(selector)},
                       {proto::kCode, uint64_t(code)}});
}

Status armFault(const std::string& fault, int errnum, int count, pid_t pid) {
    return hookStatus({{proto::kOp, proto::kOpArmFault},
                       {proto::kName, fault},
                       {proto::kErrno, int64_t(errnum)},
                       {proto::kCount, int64_t(count)},
                       {proto::kPid, int64_t(pid)}});
}

Status setDeviceLocked(bool locked, bool sinceBoot) {
    return hookStatus(
        {{proto::kOp, proto::kOpSetLocked}, {proto::kLocked, locked}, {proto::kSinceBoot, sinceBoot}});
}

Status enqueueBackupKeyRecords(const Data& records, bool notify) {
    return hookStatus({{proto::kOp, proto::kOpEnqueueBackupKeys},
                       {proto::kValue, records},
                       {proto::kNotify, notify}});
}

Status completeSecureElementRecovery(uint32_t status) {
    return hookStatus(
        {{proto::kOp, proto::kOpRecoveryComplete}, {proto::kStatus, uint64_t(status)}});
}

Status setServicePublished(const std::string& className, bool published) {
    return hookStatus({{proto::kOp, proto::kOpPublish},
                       {proto::kClass, className},
                       {proto::kPublished, published}});
}

Result<Dictionary> dumpState() {
    auto reply = hook({{proto::kOp, proto::kOpDump}});
    if (!reply)
        return reply.error();
    auto it = reply->find(proto::kState);
    if (it == reply->end() || !it->second.isDictionary())
        return Error::withDescription(kControlErrorDomain, kDKReturnInternalError, "no state");
    return it->second.asDictionary();
}

Status setDeviceTreeDefault(const std::string& name, bool present) {
    return hookStatus(
        {{proto::kOp, proto::kOpSetDefault}, {proto::kName, name}, {proto::kPresent, present}});
}

Status removeDefaultsNode() {
    return hookStatus({{proto::kOp, proto::kOpRemoveDefaults}});
}

Status setBootArguments(const std::string& arguments) {
    return hookStatus({{proto::kOp, proto::kOpSetBootArgs}, {proto::kValue, arguments}});
}

Result<std::string> attachDiskImage(const std::string& mountOn) {
    auto reply = hook({{proto::kOp, proto::kOpAttachImage}, {proto::kMountOn, mountOn}});
    if (!reply)
        return reply.error();
    return getOr<std::string>(*reply, proto::kName, {});
}

Status effaceStorage() {
    return hookStatus({{proto::kOp, proto::kOpEfface}});
}

// One key-store call on a fresh user client, for the restore.
class RestoreSession {
public:
    RestoreSession() {
        DKObject service = DKServiceGetMatchingService(kDKMasterPortDefault, kKeyStoreClassName);
        if (service == 0)
            return;
        opened_ = DKServiceOpen(service, 0, &connect_) == 0;
        DKObjectRelease(service);
    }
    ~RestoreSession() {
        if (opened_)
            DKServiceClose(connect_);
    }
    bool opened() const { return opened_; }
    DKConnect connect() const { return connect_; }

private:
    DKConnect connect_ = 0;
    bool opened_ = false;
};

static Error restoreError(DKReturn code, const std::string& what) {
    return Error::withDescription(kControlErrorDomain, code, what);
}

Result<Data> makeSystemKeybagForRestore() {
    RestoreSession session;
    if (!session.opened())
        return restoreError(kDKReturnError, "cannot open the key store");
    uint64_t create[] = {0, uint64_t(int64_t(-1)), 0, 0};
    uint64_t handle = 0;
    uint32_t handleCount = 1;
    DKReturn code = DKConnectCallMethod(session.connect(), kKeyStoreMethodCreateBag, create, 4,
                                        nullptr, 0, &handle, &handleCount, nullptr, nullptr);
    if (code != 0)
        return restoreError(code, "create bag failed");
    Data bytes(kKeyStoreMaxSerializedBag);
    size_t size = bytes.size();
    code = DKConnectCallMethod(session.connect(), kKeyStoreMethodSaveBag, &handle, 1, nullptr, 0,
                               nullptr, nullptr, bytes.data(), &size);
    DKConnectCallMethod(session.connect(), kKeyStoreMethodUnloadBag, &handle, 1, nullptr, 0,
                        nullptr, nullptr, nullptr, nullptr);
    if (code != 0)
        return restoreError(code, "save bag failed");
    bytes.resize(size);
    return bytes;
}

} // namespace platform::simkernel
