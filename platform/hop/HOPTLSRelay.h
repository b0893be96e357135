#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/hop/HOPTLSChannel.h"

#include <chrono>
#include <memory>

namespace platform::hop {

// A stream's bytes between its TLS connection and a plain socket pair, so whoever holds the
// pair's other end reads and writes plain bytes: a thread each way, each ending the other
// side's writing when its own side ends. A write to the peer that takes longer than
// `stall` in all ends the stream.
class HOPTLSRelay {
public:
    // The end to hand over; the relay keeps the other until both ways are done.
    static Result<FileDescriptor> start(std::shared_ptr<HOPTLSChannel> channel,
                                        std::chrono::milliseconds stall);
};

} // namespace platform::hop
