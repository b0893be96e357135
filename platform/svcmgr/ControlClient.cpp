#include "platform/svcmgr/ControlClient.h"

#include "platform/svcmgr/LocalSocket.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform::svcmgr {

using protocol::Op;
using SteadyClock = std::chrono::steady_clock;

static Error controlError(int64_t code, const std::string& what) {
    return Error::withDescription(kMessageErrorDomain, code, what);
}

Result<ControlClient> ControlClient::connect() {
    return connect(protocol::svcmgrSocketPath());
}

Result<ControlClient> ControlClient::connect(const std::string& socketPath) {
    auto fd = LocalSocket::connect(socketPath);
    if (!fd)
        return fd.error();
    return ControlClient(std::move(*fd));
}

Result<Dictionary> ControlClient::call(Op op, Dictionary arguments,
                                       std::chrono::milliseconds timeout) {
    const uint64_t seq = nextSeq_++;
    arguments[protocol::kOpKey] = protocol::opName(op);
    arguments[protocol::kSeqKey] = Value(seq);
    if (auto sent = writeMessage(fd_.get(), arguments); !sent)
        return sent.error();
    auto reply = awaitReply(seq, timeout);
    if (!reply)
        return reply;
    auto status = reply->find(protocol::kStatusKey);
    if (status != reply->end() && status->second.isInteger() && status->second.asInt() != 0) {
        auto error = reply->find(protocol::kErrorKey);
        return controlError(status->second.asInt(),
                            error != reply->end() ? error->second.description() : "refused");
    }
    return reply;
}

Result<Dictionary> ControlClient::awaitReply(uint64_t seq, std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        auto message = reader_.next();
        if (!message)
            return message.error();
        if (*message) {
            auto got = (*message)->find(protocol::kSeqKey);
            if (got != (*message)->end() && got->second.isInteger() && got->second.asUInt() == seq)
                return std::move(**message);
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            return controlError(ETIMEDOUT, "svcmgr did not answer");
        pollfd p{fd_.get(), POLLIN, 0};
        int rc = ::poll(&p, 1, int(left.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            continue;
        uint8_t buffer[16384];
        ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return controlError(ECONNRESET, "svcmgr closed the connection");
        reader_.append({buffer, size_t(n)});
    }
}

Result<Array> ControlClient::arrayOf(Op op, const char* key) {
    auto reply = call(op);
    if (!reply)
        return reply.error();
    auto it = reply->find(key);
    if (it == reply->end() || !it->second.isArray())
        return Array{};
    return it->second.asArray();
}

Result<Array> ControlClient::listServices() {
    return arrayOf(Op::List, protocol::kServicesKey);
}

Result<Array> ControlClient::listActivities() {
    return arrayOf(Op::ListActivities, protocol::kActivitiesKey);
}

static Status statusOf(const Result<Dictionary>& reply) {
    if (!reply)
        return reply.error();
    return {};
}

Status ControlClient::fire(const std::string& name, const std::string& label) {
    Dictionary args{{protocol::kNameKey, name}};
    if (!label.empty())
        args[protocol::kLabelKey] = label;
    return statusOf(call(Op::Fire, std::move(args)));
}

Status ControlClient::scriptShouldDefer(const std::string& name, bool answer) {
    return statusOf(
        call(Op::ScriptDefer, {{protocol::kNameKey, name}, {protocol::kValueKey, answer}}));
}

Result<Dictionary> ControlClient::records() {
    return call(Op::Records);
}

Status ControlClient::stop(const std::string& label) {
    return statusOf(call(Op::Stop, {{protocol::kLabelKey, label}}));
}

Status ControlClient::shutdown() {
    return statusOf(call(Op::Shutdown));
}

} // namespace platform::svcmgr
