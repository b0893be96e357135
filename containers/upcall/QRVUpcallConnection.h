#pragma once

#include "containers/upcall/QRVUpcallMessage.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/tube/Transaction.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <sys/socket.h>

// One connection to the upcall port, served on the main queue without ever waiting for the
// peer: a reply the socket cannot take yet waits here until the socket is writable, and a peer
// that leaves kMaxUnsentReplies unread stops being read, so its requests wait in its own
// socket. Each request holds a transaction from its read until its reply leaves, and the open
// connection counts as activity, so the idle exit never ends an upcall in the middle.
namespace crated {

inline constexpr const char* kQRVUpcallTransaction = "com.velbin.crated.upcall";

class QRVUpcallConnection : public std::enable_shared_from_this<QRVUpcallConnection> {
public:
    static constexpr size_t kMaxUnsentReplies = 8;

    // Serves an accepted socket; on the main queue. A kernel connection's sender is pid 0.
    static void serve(platform::FileDescriptor socket, bool kernel);

    QRVUpcallConnection(const QRVUpcallConnection&) = delete;
    QRVUpcallConnection& operator=(const QRVUpcallConnection&) = delete;
    ~QRVUpcallConnection();

private:
    struct Unsent {
        QRVUpcallReplyMessage reply;
        std::shared_ptr<platform::tube::Transaction> transaction;
    };

    QRVUpcallConnection(platform::FileDescriptor socket, bool kernel);

    bool start();
    void readable();
    void writable();
    // Sends what the socket takes; false when the connection closed.
    bool flush();
    void watchWritable();
    void updateReading();
    void close();

    platform::FileDescriptor socket_;
    const bool kernel_;
    ucred peer_{};
    std::shared_ptr<platform::dispatch::ReadSource> reader_;
    bool readingSuspended_ = false;
    std::deque<Unsent> unsent_;
    uint64_t writeWatch_ = 0;
    bool closed_ = false;
};

} // namespace crated
