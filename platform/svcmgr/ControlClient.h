#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/svcmgr/MessageReader.h"
#include "platform/svcmgr/Protocol.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::svcmgr {

// svcmgr's control side, for tools and tests: one blocking round trip per call.
class ControlClient {
public:
    // svcmgr's socket under the current device root, or the one given.
    static Result<ControlClient> connect();
    static Result<ControlClient> connect(const std::string& socketPath);

    // The reply dictionary; an error when svcmgr refused the request or did not answer within
    // `timeout` (real time).
    Result<Dictionary> call(protocol::Op op, Dictionary arguments = {},
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

    Result<Array> listServices();
    Result<Array> listActivities();
    // Runs the activity now; the label picks among activities of the same name.
    Status fire(const std::string& name, const std::string& label = {});
    Status scriptShouldDefer(const std::string& name, bool answer);
    // {"personas": [{"op": "create"|"destroy", "uid": n}], "reboots": [flags],
    //  "externalRemovals": [{"identifier", "version", "status"}]}.
    Result<Dictionary> records();
    // SIGTERM to the service's daemon.
    Status stop(const std::string& label);
    Status shutdown();

private:
    explicit ControlClient(FileDescriptor fd) : fd_(std::move(fd)) {}

    Result<Dictionary> awaitReply(uint64_t seq, std::chrono::milliseconds timeout);
    Result<Array> arrayOf(protocol::Op op, const char* key);

    FileDescriptor fd_;
    MessageReader reader_;
    uint64_t nextSeq_ = 1;
};

} // namespace platform::svcmgr
