#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/svcmgr/MessageReader.h"

#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::svcmgr {

// One connection to svcmgr: a daemon of ours (its label known from the peer pid), a daemon
// started by hand, or a tool. The socket is non-blocking, so a client that stops reading
// never stalls svcmgr; past the backlog bound it is dropped.
class Session {
public:
    static constexpr size_t kMaxBacklogBytes = 8u << 20;

    Session(FileDescriptor fd, uint64_t id, pid_t pid, std::string label);

    uint64_t id() const { return id_; }
    int fd() const { return fd_.get(); }
    pid_t pid() const { return pid_; }
    // The job the peer is the process of; empty for anyone else.
    const std::string& label() const { return label_; }
    // Who its activities belong to: the label, or "pid:<n>" for a process not of ours.
    const std::string& owner() const { return owner_; }
    std::set<std::string>& streams() { return streams_; }

    // Reads what the socket holds; false when the peer hung up or broke the framing.
    bool receive(std::vector<Dictionary>& messages);
    // Queues and writes what the socket takes; false when the session must be dropped.
    bool send(const Dictionary& message);
    bool flush();
    bool wantsWrite() const { return outOffset_ < out_.size(); }

private:
    FileDescriptor fd_;
    uint64_t id_;
    pid_t pid_;
    std::string label_;
    std::string owner_;
    std::set<std::string> streams_;
    MessageReader reader_;
    Data out_;
    size_t outOffset_ = 0;
};

} // namespace platform::svcmgr
