/*
 * Shares one socket to svcmgr among the process's threads. Callers write on their own threads
 * through send(), while a detached reader thread takes in what arrives: a reply wakes the
 * request() whose sequence number it carries, and other messages go to the handler set for their
 * op. mutex_ guards the connection, the pending requests, the handlers and the hooks. When reading
 * ends, the reader drops the connection, releases the waiting requests, reconnects and runs the
 * hooks.
 */
#include "platform/svcmgr/SvcmgrConnection.h"

#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/MessageReader.h"

#include <cerrno>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace platform::svcmgr {

using protocol::Op;

// Real time: this is a reconnect poll, not one of the system's own waits.
static constexpr auto kFirstRetry = std::chrono::milliseconds(20);
static constexpr auto kLongestRetry = std::chrono::milliseconds(500);

static std::optional<Op> opOf(const Dictionary& message) {
    const std::string* name = get<std::string>(message, protocol::kOpKey);
    if (!name)
        return std::nullopt;
    return protocol::opFromName(*name);
}

SvcmgrConnection& SvcmgrConnection::shared() {
    static auto* connection = new SvcmgrConnection();
    return *connection;
}

SvcmgrConnection::SvcmgrConnection() {
    tryConnect();
    std::thread([this] { readLoop(); }).detach();
}

bool SvcmgrConnection::tryConnect() {
    auto fd = LocalSocket::connect(protocol::svcmgrSocketPath());
    if (!fd)
        return false;
    std::lock_guard lock(mutex_);
    connection_ = std::move(*fd);
    changed_.notify_all();
    return true;
}

bool SvcmgrConnection::send(Dictionary message) {
    // Held through the whole write so that two threads' messages don't mix on the stream. mutex_
    // is let go before the write, so a blocked write doesn't keep the reader from delivering
    // replies.
    std::lock_guard ordered(sendMutex_);
    FileDescriptor fd;
    {
        std::lock_guard lock(mutex_);
        fd = connection_;
    }
    if (!fd.valid())
        return false;
    return writeMessage(fd.get(), message).ok();
}

// Must not be called from a handler or reconnect hook: they run on the thread that reads the
// reply, so the call would wait out its timeout.
std::optional<Dictionary> SvcmgrConnection::request(Dictionary message,
                                                    std::chrono::milliseconds timeout) {
    auto pending = std::make_shared<Pending>();
    uint64_t seq;
    {
        // Entered before the send, since the reply may arrive before send() returns. Numbers start
        // at 1 because 0 asks for no reply.
        std::lock_guard lock(mutex_);
        seq = nextSeq_++;
        pending_[seq] = pending;
    }
    message[protocol::kSeqKey] = Value(seq);
    bool sent = send(std::move(message));
    std::unique_lock lock(mutex_);
    if (sent)
        changed_.wait_for(lock, timeout, [&] { return pending->done; });
    // After a timeout or a lost connection the reply is still empty; a late answer finds no entry
    // and is dropped by dispatch().
    pending_.erase(seq);
    return pending->reply;
}

void SvcmgrConnection::setHandler(Op op, MessageHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[op] = std::move(handler);
}

void SvcmgrConnection::addReconnectHook(ReconnectHook hook) {
    std::lock_guard lock(mutex_);
    hooks_.push_back(std::move(hook));
}

void SvcmgrConnection::runHooks() {
    std::vector<ReconnectHook> hooks;
    {
        std::lock_guard lock(mutex_);
        hooks = hooks_;
    }
    for (auto& hook : hooks)
        hook();
}

void SvcmgrConnection::dropConnection(const FileDescriptor& fd) {
    std::lock_guard lock(mutex_);
    if (connection_ == fd)
        connection_ = FileDescriptor();
    // Whoever waits for a reply on the lost connection stops waiting.
    for (auto& [seq, pending] : pending_)
        pending->done = true;
    changed_.notify_all();
}

void SvcmgrConnection::readLoop() {
    auto retry = kFirstRetry;
    for (;;) {
        FileDescriptor fd;
        {
            std::lock_guard lock(mutex_);
            fd = connection_;
        }
        if (!fd.valid()) {
            std::this_thread::sleep_for(retry);
            // The waits run 20, 40, 80, 160, 320 and then 500 ms, as 640 is cut to the limit; a
            // connection resets them to 20.
            retry = std::min(retry * 2, kLongestRetry);
            if (tryConnect())
                runHooks();
            continue;
        }
        retry = kFirstRetry;
        readFrom(fd);
        dropConnection(fd);
    }
}

// Reads and dispatches until the connection ends.
bool SvcmgrConnection::readFrom(const FileDescriptor& fd) {
    MessageReader reader;
    uint8_t buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        reader.append({buffer, size_t(n)});
        // One read may bring several messages or part of one: an empty result means more bytes are
        // needed, an error ends the connection.
        for (;;) {
            auto message = reader.next();
            if (!message)
                return false;
            if (!*message)
                break;
            dispatch(**message);
        }
    }
}

void SvcmgrConnection::dispatch(const Dictionary& message) {
    auto op = opOf(message);
    if (!op)
        return;
    if (*op == Op::Reply) {
        auto seq = get<uint64_t>(message, protocol::kSeqKey);
        if (!seq)
            return;
        std::lock_guard lock(mutex_);
        auto it = pending_.find(*seq);
        if (it == pending_.end())
            return;
        it->second->reply = message;
        it->second->done = true;
        changed_.notify_all();
        return;
    }
    // Copied out so that the handler runs without mutex_, which it would lock again by calling
    // send() or setHandler().
    MessageHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(*op);
        if (it == handlers_.end())
            return;
        handler = it->second;
    }
    handler(message);
}

} // namespace platform::svcmgr
