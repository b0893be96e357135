#pragma once

#include "platform/foundation/Value.h"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::medialib {

class SV3DatabaseConnection;

// The connections of one library file: one writer, handed to one holder at a time (a second
// request waits until it is checked in), and up to `maxReaders` readers, which in WAL mode
// see the last commit while the writer works.
//
// A holder that asks to store the writer thread-locally makes it its thread's connection:
// every request from that thread that asks to use the thread's connection gets it again
// (reading or writing), so library calls made inside the holder's transaction join it
// instead of waiting for the writer forever. Each such hand-out is checked in once; the
// connection goes back to the pool with the last.
//
// Check-in rolls back a transaction still open on the connection, so the next holder never
// inherits it. While the pool is locked nothing is handed out; requests wait for unlock.
// Closing drops the idle connections at once and the busy ones when they come back; the
// next request opens afresh.
class SV3ConnectionPool {
public:
    using ConnectionPtr = std::shared_ptr<SV3DatabaseConnection>;

    explicit SV3ConnectionPool(std::string databasePath, size_t maxReaders = 4);
    ~SV3ConnectionPool();
    SV3ConnectionPool(const SV3ConnectionPool&) = delete;
    SV3ConnectionPool& operator=(const SV3ConnectionPool&) = delete;

    // Waits while the pool is locked or the connection asked for is out. Null when the file
    // cannot be opened; SV3DatabaseException when it is no database.
    ConnectionPtr connectionForWriting(bool writing, bool useThreadConnection,
                                       bool storeThreadLocalConnection);
    // The same, but only a connection that is open and free now with nobody waiting for one:
    // null otherwise, having waited for and opened nothing.
    ConnectionPtr connectionIfFree(bool writing, bool storeThreadLocalConnection);
    void checkInDatabaseConnection(const ConnectionPtr& connection);

    void closeAllConnections();
    // With `wait`, first waits until every connection handed out is checked in.
    void closeAllConnectionsAndWaitForBusyConnections(bool wait);

    void lock();
    void unlock();
    bool isLocked() const;

    // Recorded and reported; this library's writer is always in-process.
    void setUseDistantWriterConnections(bool use);
    bool useDistantWriterConnections() const;
    // Applied to each connection as it is handed out.
    void setConnectionsProfilingLevel(int level);

    // "availableWriters", "busyWriters", "availableReaders", "busyReaders": the connections'
    // descriptions.
    Dictionary generateDiagnostic() const;

    // Requests waiting in the pool now.
    size_t waitingRequestCount() const;

private:
    struct ThreadHold {
        ConnectionPtr connection;
        size_t count = 0;
    };

    ConnectionPtr openConnection(std::unique_lock<std::mutex>& lock, bool writing);
    ConnectionPtr takeWriter(std::unique_lock<std::mutex>& lock);
    ConnectionPtr takeReader(std::unique_lock<std::mutex>& lock);
    ConnectionPtr takeFreeLocked(bool writing);
    ConnectionPtr handOutLocked(ConnectionPtr connection, bool storeThreadLocalConnection);
    void wait(std::unique_lock<std::mutex>& lock, bool (SV3ConnectionPool::*ready)() const);
    bool writerReady() const;
    bool readerReady() const;
    bool nothingBusy() const;
    void closeIdle();

    const std::string path_;
    const size_t maxReaders_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ConnectionPtr writer_;
    bool writerBusy_ = false;
    std::vector<ConnectionPtr> availableReaders_;
    std::vector<ConnectionPtr> busyReaders_;
    // Connections handed out before the last close: closed when they come back.
    std::vector<ConnectionPtr> closeOnCheckIn_;
    size_t openingReaders_ = 0;
    std::map<std::thread::id, ThreadHold> threadConnections_;
    bool locked_ = false;
    bool distantWriters_ = false;
    int profilingLevel_ = 0;
    size_t waiting_ = 0;
};

} // namespace platform::medialib
