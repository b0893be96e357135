#pragma once

#include "platform/foundation/JXProgress.h"
#include "platform/tube/OnceReply.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::tube {

class Connection;

// The service side of progress objects handed to callers: each progress a row returned,
// under its connection and the caller's token, with the caller's polls waiting for its next
// change. Process-wide; entries go with their connection.
class ProgressPublisher {
public:
    using UpdateReply = OnceReply<int64_t, int64_t, int64_t, bool>;

    static ProgressPublisher& shared();

    void publish(const std::shared_ptr<Connection>& connection, int64_t token,
                 std::shared_ptr<JXProgress> progress);
    void poll(const std::shared_ptr<Connection>& connection, int64_t token, int64_t afterVersion,
              UpdateReply reply);
    void cancel(const std::shared_ptr<Connection>& connection, int64_t token);

private:
    using Key = std::pair<const Connection*, int64_t>;
    struct Entry {
        std::weak_ptr<Connection> connection;
        std::shared_ptr<JXProgress> progress;
        int64_t version = 0;
        bool cancelRequested = false; // the caller's cancel came before the progress
        std::vector<UpdateReply> waiting;
    };
    Entry& entryLocked(const std::shared_ptr<Connection>& connection, int64_t token);
    void changed(Key key);
    void pruneLocked();

    std::mutex lock_;
    std::map<Key, Entry> entries_;
};

} // namespace platform::tube
