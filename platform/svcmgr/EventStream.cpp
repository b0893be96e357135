#include "platform/svcmgr/EventStream.h"

#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/SvcmgrConnection.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform::svcmgr {

using protocol::Op;

namespace {

struct StreamHandler {
    std::shared_ptr<dispatch::Queue> queue;
    EventHandler handler;
};

// This process's stream handlers, announced again whenever svcmgr comes back.
class StreamTable {
public:
    static StreamTable& shared() {
        static auto* table = new StreamTable();
        return *table;
    }

    void set(const std::string& stream, StreamHandler handler) {
        {
            std::lock_guard lock(mutex_);
            streams_[stream] = std::move(handler);
        }
        SvcmgrConnection::shared().send(checkIn(stream));
    }

private:
    StreamTable() {
        auto& connection = SvcmgrConnection::shared();
        connection.setHandler(Op::Event, [this](const Dictionary& m) { deliver(m); });
        connection.addReconnectHook([this] { announceAll(); });
    }

    static Dictionary checkIn(const std::string& stream) {
        return {{protocol::kOpKey, protocol::opName(Op::CheckInStream)},
                {protocol::kStreamKey, stream}};
    }

    void deliver(const Dictionary& m) {
        auto stream = m.find(protocol::kStreamKey);
        auto event = m.find(protocol::kEventKey);
        if (stream == m.end() || !stream->second.isString() || event == m.end() ||
            !event->second.isDictionary())
            return;
        StreamHandler target;
        {
            std::lock_guard lock(mutex_);
            auto it = streams_.find(stream->second.asString());
            if (it == streams_.end())
                return;
            target = it->second;
        }
        target.queue->async(
            [handler = target.handler, e = event->second.asDictionary()] { handler(e); });
    }

    void announceAll() {
        std::vector<std::string> names;
        {
            std::lock_guard lock(mutex_);
            for (auto& [name, handler] : streams_)
                names.push_back(name);
        }
        for (auto& name : names)
            SvcmgrConnection::shared().send(checkIn(name));
    }

    std::mutex mutex_;
    std::map<std::string, StreamHandler> streams_;
};

} // namespace

void setEventStreamHandler(const std::string& stream, std::shared_ptr<dispatch::Queue> queue,
                           EventHandler handler) {
    StreamTable::shared().set(stream, {std::move(queue), std::move(handler)});
}

} // namespace platform::svcmgr
