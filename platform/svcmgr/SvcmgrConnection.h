#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/svcmgr/Protocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::svcmgr {

// A daemon's one connection to svcmgr. A background thread reads what svcmgr sends and, when
// svcmgr is not there or goes away, keeps trying to connect; after each connection it runs the
// reconnect hooks, which announce this process's event streams and activities again.
class SvcmgrConnection {
public:
    using MessageHandler = std::function<void(const Dictionary& message)>;
    using ReconnectHook = std::function<void()>;

    static SvcmgrConnection& shared();

    SvcmgrConnection(const SvcmgrConnection&) = delete;
    SvcmgrConnection& operator=(const SvcmgrConnection&) = delete;

    // False when svcmgr cannot be reached now.
    bool send(Dictionary message);
    // A round trip; nullopt when svcmgr cannot be reached or does not answer in time.
    std::optional<Dictionary> request(Dictionary message,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Messages of `op` from svcmgr go to `handler`, on the reader thread; keep it short.
    void setHandler(protocol::Op op, MessageHandler handler);
    // Runs on the reader thread after each connection it makes: the first one, made when this
    // object is, needs none, since whoever registers then sends directly.
    void addReconnectHook(ReconnectHook hook);

private:
    struct Pending {
        bool done = false;
        std::optional<Dictionary> reply;
    };

    SvcmgrConnection();

    bool tryConnect();
    void readLoop();
    bool readFrom(const FileDescriptor& fd);
    void dispatch(const Dictionary& message);
    void dropConnection(const FileDescriptor& fd);
    void runHooks();

    std::mutex sendMutex_; // orders writes; taken before mutex_

    std::mutex mutex_;
    std::condition_variable changed_;
    FileDescriptor connection_;
    uint64_t nextSeq_ = 1;
    std::map<uint64_t, std::shared_ptr<Pending>> pending_;
    std::map<protocol::Op, MessageHandler> handlers_;
    std::vector<ReconnectHook> hooks_;
};

} // namespace platform::svcmgr
