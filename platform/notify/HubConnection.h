#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/notify/FrameReader.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace platform::notify {

// One client of the hub: its socket, its unread and unsent bytes, and the names it listens to.
// The socket is non-blocking, so one slow client never stalls the others.
class HubConnection {
public:
    HubConnection(FileDescriptor fd, uint64_t id);

    uint64_t id() const { return id_; }
    int fd() const { return fd_.get(); }

    // Reads what the socket holds into messages; false when the peer hung up or sent a
    // frame that is not one of ours.
    bool receive(std::vector<Dictionary>& messages);
    // Queues a message and writes what the socket takes; false when the client has stopped
    // reading and its backlog is over the bound, or the socket failed.
    bool send(const Dictionary& message);
    // Writes queued bytes; false when the socket failed.
    bool flush();
    bool wantsWrite() const { return outOffset_ < out_.size(); }

    std::set<std::string>& names() { return names_; }

private:
    bool readAvailable();

    FileDescriptor fd_;
    uint64_t id_;
    FrameReader reader_;
    Data out_;
    size_t outOffset_ = 0;
    std::set<std::string> names_;
};

} // namespace platform::notify
