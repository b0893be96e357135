#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/hop/HOPIdentity.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

typedef struct ssl_st SSL;

namespace platform::hop {

// One connection of the phone link inside TLS 1.3, both ends showing their certificate. It
// checks no chain: each end pins the other's certificate by its fingerprint once the
// handshake is done, before any frame crosses. One thread may read while another writes.
class HOPTLSChannel {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // The phone's end; `serverName` names the pairing it speaks for (empty: none yet).
    static Result<std::unique_ptr<HOPTLSChannel>> connect(FileDescriptor socket,
                                                          const HOPIdentity& identity,
                                                          const std::string& serverName,
                                                          Deadline by);
    // The watch's end.
    static Result<std::unique_ptr<HOPTLSChannel>> accept(FileDescriptor socket,
                                                         const HOPIdentity& identity, Deadline by);
    ~HOPTLSChannel();
    HOPTLSChannel(const HOPTLSChannel&) = delete;
    HOPTLSChannel& operator=(const HOPTLSChannel&) = delete;

    const std::string& peerFingerprint() const { return peerFingerprint_; }
    const std::string& serverName() const { return serverName_; }
    int fd() const { return socket_.get(); }

    // Some bytes: their count, 0 at the peer's end, -1 on an error or once `by` passes.
    ssize_t read(uint8_t* buffer, size_t size, std::optional<Deadline> by = std::nullopt);
    // The same without waiting: with nothing to read yet, -1 and what to poll fd() for
    // (`events`, else 0 for an error).
    ssize_t readNow(uint8_t* buffer, size_t size, short& events);
    // All of the bytes by `by`, however slowly the peer takes them; false when it could not.
    bool writeAll(std::span<const uint8_t> bytes, Deadline by);
    // Says the end of what this side writes; the peer's bytes can still be read.
    void finishWriting();
    // Ends the connection at once, waking a reader.
    void abort();

private:
    HOPTLSChannel(FileDescriptor socket, SSL* ssl);
    static Result<std::unique_ptr<HOPTLSChannel>> handshake(std::unique_ptr<HOPTLSChannel> channel,
                                                            bool client, Deadline by);
    bool wait(short events, std::optional<Deadline> by) const;

    FileDescriptor socket_;
    SSL* ssl_;
    std::mutex mutex_;
    std::string peerFingerprint_;
    std::string serverName_;
};

} // namespace platform::hop
