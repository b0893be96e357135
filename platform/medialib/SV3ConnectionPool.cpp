/*
 * Lends out one database's connections, with all shared state under one mutex and changes
 * announced on one condition variable. A request reuses its thread's stored connection, or waits
 * for a slot, takes an idle connection or opens one, and marks it busy. Check-in undoes what the
 * holder left behind, then keeps or closes the connection. Opening and rolling back run with the
 * mutex released, so the slot has to count as taken throughout.
 */
#include "platform/medialib/SV3ConnectionPool.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SVLog.h"

#include <algorithm>

namespace platform::medialib {

namespace {

template <class List, class Item> bool removeFrom(List& list, const Item& item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

Array descriptions(const std::vector<std::shared_ptr<SV3DatabaseConnection>>& connections) {
    Array out;
    for (const auto& c : connections)
        out.push_back(Value(c->description()));
    return out;
}

} // namespace

// At least one reader is allowed: with a limit of 0, a read request could never become ready and
// would wait forever.
SV3ConnectionPool::SV3ConnectionPool(std::string databasePath, size_t maxReaders)
    : path_(std::move(databasePath)), maxReaders_(std::max<size_t>(1, maxReaders)) {}

SV3ConnectionPool::~SV3ConnectionPool() {
    closeAllConnections();
}

// Sleeps until the given condition holds, testing it under the mutex after each wake. The caller
// counts as waiting meanwhile, which makes takeFreeLocked give way to it.
void SV3ConnectionPool::wait(std::unique_lock<std::mutex>& lock,
                             bool (SV3ConnectionPool::*ready)() const) {
    ++waiting_;
    changed_.wait(lock, [this, ready] { return (this->*ready)(); });
    --waiting_;
}

bool SV3ConnectionPool::writerReady() const {
    return !locked_ && !writerBusy_;
}

// Readers still being opened count towards the limit: with a maximum of 4, three busy and one
// opening make the next request wait.
bool SV3ConnectionPool::readerReady() const {
    return !locked_ &&
           (!availableReaders_.empty() || busyReaders_.size() + openingReaders_ < maxReaders_);
}

bool SV3ConnectionPool::nothingBusy() const {
    return !writerBusy_ && busyReaders_.empty() && openingReaders_ == 0;
}

// Takes the lock held and gives it back held, whether it returns or throws, so callers can correct
// their bookkeeping either way. They must reserve their slot first, because other threads run
// while the file is opened.
SV3ConnectionPool::ConnectionPtr
SV3ConnectionPool::openConnection(std::unique_lock<std::mutex>& lock, bool writing) {
    // Opening touches the file: others may check in and close meanwhile.
    lock.unlock();
    ConnectionPtr opened;
    Error error;
    try {
        opened = SV3DatabaseConnection::open(path_, writing, &error);
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
    if (!opened)
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Could not open database at %{public}s: %{public}s", path_, error.description());
    return opened;
}

SV3ConnectionPool::ConnectionPtr SV3ConnectionPool::takeWriter(std::unique_lock<std::mutex>& lock) {
    wait(lock, &SV3ConnectionPool::writerReady);
    // Set before the open releases the mutex; otherwise a second request could open another writer
    // at the same time.
    writerBusy_ = true;
    if (writer_ && !writer_->isClosed())
        return writer_;
    ConnectionPtr opened;
    try {
        opened = openConnection(lock, true);
    } catch (...) {
        // The reservation is undone and waiters are woken, or they would keep waiting for a writer
        // that nobody holds.
        writerBusy_ = false;
        changed_.notify_all();
        throw;
    }
    if (!opened) {
        writerBusy_ = false;
        changed_.notify_all();
        return nullptr;
    }
    writer_ = opened;
    return writer_;
}

SV3ConnectionPool::ConnectionPtr SV3ConnectionPool::takeReader(std::unique_lock<std::mutex>& lock) {
    wait(lock, &SV3ConnectionPool::readerReady);
    if (!availableReaders_.empty()) {
        ConnectionPtr reader = availableReaders_.back();
        availableReaders_.pop_back();
        busyReaders_.push_back(reader);
        return reader;
    }
    // Reserves a place under the limit while the mutex is released during the open.
    ++openingReaders_;
    ConnectionPtr opened;
    try {
        opened = openConnection(lock, false);
    } catch (...) {
        --openingReaders_;
        changed_.notify_all();
        throw;
    }
    --openingReaders_;
    // Success turns the opening slot into a busy one, so the total is unchanged and nobody needs
    // waking. Failure frees the slot, so a waiter may try.
    if (opened)
        busyReaders_.push_back(opened);
    else
        changed_.notify_all();
    return opened;
}

SV3ConnectionPool::ConnectionPtr
SV3ConnectionPool::connectionForWriting(bool writing, bool useThreadConnection,
                                        bool storeThreadLocalConnection) {
    std::unique_lock lock(mutex_);
    const auto self = std::this_thread::get_id();
    // Comes before any waiting: a thread that already holds the writer would otherwise block on
    // itself. This path also ignores the pool's lock, so work already begun can finish.
    if (useThreadConnection) {
        if (auto it = threadConnections_.find(self); it != threadConnections_.end()) {
            ++it->second.count;
            return it->second.connection;
        }
    }
    return handOutLocked(writing ? takeWriter(lock) : takeReader(lock), storeThreadLocalConnection);
}

SV3ConnectionPool::ConnectionPtr
SV3ConnectionPool::connectionIfFree(bool writing, bool storeThreadLocalConnection) {
    std::lock_guard lock(mutex_);
    return handOutLocked(takeFreeLocked(writing), storeThreadLocalConnection);
}

// Those who wait were there first.
SV3ConnectionPool::ConnectionPtr SV3ConnectionPool::takeFreeLocked(bool writing) {
    if (locked_ || waiting_ > 0)
        return nullptr;
    if (writing) {
        // An absent or closed writer counts as not free, since opening one is left to takeWriter.
        if (writerBusy_ || !writer_ || writer_->isClosed())
            return nullptr;
        writerBusy_ = true;
        return writer_;
    }
    if (availableReaders_.empty())
        return nullptr;
    ConnectionPtr reader = availableReaders_.back();
    availableReaders_.pop_back();
    busyReaders_.push_back(reader);
    return reader;
}

SV3ConnectionPool::ConnectionPtr SV3ConnectionPool::handOutLocked(ConnectionPtr connection,
                                                                  bool storeThreadLocalConnection) {
    if (!connection)
        return nullptr;
    // Set on each fresh hand-out, which also catches up connections that were busy when the level
    // changed.
    connection->setProfilingLevel(profilingLevel_);
    if (storeThreadLocalConnection)
        threadConnections_[std::this_thread::get_id()] = {connection, 1};
    return connection;
}

void SV3ConnectionPool::checkInDatabaseConnection(const ConnectionPtr& connection) {
    if (!connection)
        return;
    std::unique_lock lock(mutex_);
    // The search is by connection, not by the calling thread, so another thread may check it in.
    // After two hand-outs the first check-in lowers the count to 1 and returns, and the second
    // goes on to release the connection.
    for (auto it = threadConnections_.begin(); it != threadConnections_.end(); ++it) {
        if (it->second.connection != connection)
            continue;
        if (--it->second.count > 0)
            return;
        threadConnections_.erase(it);
        break;
    }
    // Worked out before the mutex is released and still valid afterwards, because writerBusy_
    // stays true and keeps others from replacing the writer.
    const bool isWriter = writerBusy_ && connection == writer_;
    if (!isWriter &&
        std::find(busyReaders_.begin(), busyReaders_.end(), connection) == busyReaders_.end()) {
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Checked in %{public}s, which this pool did not hand out",
                   connection->description());
        return;
    }
    // Still counted busy: nobody else can reach it while it is rolled back.
    lock.unlock();
    if (connection->rollBackOpenTransaction())
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Checked in %{public}s with a transaction still open; rolled it back",
                   connection->description());
    connection->setCurrentTransactionID(std::nullopt);
    lock.lock();
    // Read after locking again, so a close requested during the rollback is still honoured.
    const bool closeIt = removeFrom(closeOnCheckIn_, connection);
    if (isWriter) {
        writerBusy_ = false;
        if (closeIt) {
            connection->close();
            // Forgetting the closed writer makes the next writing request open a new one.
            if (writer_ == connection)
                writer_.reset();
        }
    } else {
        removeFrom(busyReaders_, connection);
        if (closeIt)
            connection->close();
        else
            availableReaders_.push_back(connection);
    }
    // Wakes everyone, since waiters want different things: a single wake-up could reach one whose
    // condition is still false and be lost.
    changed_.notify_all();
}

// Needs the mutex held. Busy connections are only marked, because their holders may be using them;
// check-in closes them later.
void SV3ConnectionPool::closeIdle() {
    if (writer_) {
        if (writerBusy_) {
            closeOnCheckIn_.push_back(writer_);
        } else {
            writer_->close();
            writer_.reset();
        }
    }
    for (auto& reader : availableReaders_)
        reader->close();
    availableReaders_.clear();
    for (auto& reader : busyReaders_)
        if (std::find(closeOnCheckIn_.begin(), closeOnCheckIn_.end(), reader) ==
            closeOnCheckIn_.end())
            closeOnCheckIn_.push_back(reader);
}

void SV3ConnectionPool::closeAllConnections() {
    std::lock_guard lock(mutex_);
    closeIdle();
}

void SV3ConnectionPool::closeAllConnectionsAndWaitForBusyConnections(bool waitForBusy) {
    std::unique_lock lock(mutex_);
    // The mutex stays held from the end of the wait through closeIdle, so no connection can be
    // handed out in between. The pool's lock plays no part in this condition, so closing works
    // while the pool is locked.
    if (waitForBusy)
        wait(lock, &SV3ConnectionPool::nothingBusy);
    closeIdle();
}

void SV3ConnectionPool::lock() {
    std::lock_guard lock(mutex_);
    // Affects later requests only and does not wait for connections already out. No wake-up is
    // needed, as locking makes no waiter ready.
    locked_ = true;
}

void SV3ConnectionPool::unlock() {
    std::lock_guard lock(mutex_);
    locked_ = false;
    changed_.notify_all();
}

bool SV3ConnectionPool::isLocked() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

void SV3ConnectionPool::setUseDistantWriterConnections(bool use) {
    std::lock_guard lock(mutex_);
    distantWriters_ = use;
}

bool SV3ConnectionPool::useDistantWriterConnections() const {
    std::lock_guard lock(mutex_);
    return distantWriters_;
}

void SV3ConnectionPool::setConnectionsProfilingLevel(int level) {
    std::lock_guard lock(mutex_);
    profilingLevel_ = level;
    // Busy connections are skipped because another thread may be using them; they get the new
    // level at their next fresh hand-out.
    if (writer_ && !writerBusy_)
        writer_->setProfilingLevel(level);
    for (auto& reader : availableReaders_)
        reader->setProfilingLevel(level);
}

Dictionary SV3ConnectionPool::generateDiagnostic() const {
    std::lock_guard lock(mutex_);
    std::vector<ConnectionPtr> availableWriters, busyWriters;
    // While the first writer is being opened, writer_ is still null, so it appears in neither
    // list.
    if (writer_)
        (writerBusy_ ? busyWriters : availableWriters).push_back(writer_);
    Dictionary diagnostic;
    diagnostic["availableWriters"] = Value(descriptions(availableWriters));
    diagnostic["busyWriters"] = Value(descriptions(busyWriters));
    diagnostic["availableReaders"] = Value(descriptions(availableReaders_));
    diagnostic["busyReaders"] = Value(descriptions(busyReaders_));
    return diagnostic;
}

size_t SV3ConnectionPool::waitingRequestCount() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

} // namespace platform::medialib
