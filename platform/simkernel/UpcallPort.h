#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The kernel's upcall ports, simulated: a port is a Unix seqpacket socket under the device
// root, one message a packet (the 32-bit message, then its out-of-line bytes). A sender on the
// kernel path (in a root-only directory) is the kernel, reported as pid 0; anyone may send on
// the public path and is reported by its pid.
namespace platform::simkernel {

inline constexpr const char* kUpcallPublicDirectory = "/private/var/run/upcall";
inline constexpr const char* kUpcallKernelDirectory = "/private/var/run/upcall/kernel";
// The largest packet a port takes: the message and up to 1 MiB of data.
inline constexpr size_t kUpcallMaxPacket = 52 + (1u << 20);

std::string upcallSocketPath(const std::string& portName, bool kernel);
// The name the service manager hands the port's socket over under (LISTEN_FDNAMES).
std::string upcallActivationName(const std::string& portName, bool kernel);
// Binds and listens (non-blocking, close-on-exec); the kernel directory is made mode 0700. A
// socket someone listens on is left alone (EADDRINUSE); a dead one is replaced.
Result<FileDescriptor> listenUpcallPort(const std::string& portName, bool kernel);
Result<FileDescriptor> connectUpcallPort(const std::string& portName, bool kernel);

struct UpcallPacket {
    std::vector<uint8_t> message;   // the first 52 bytes (36 for an error reply)
    std::vector<uint8_t> outOfLine; // what follows
};

// How long a sender keeps trying to reach a port nobody listens on (real time), and how many
// connections may close without a reply before it gives up.
inline constexpr std::chrono::seconds kUpcallRetryWindow{10};
inline constexpr int kUpcallMaxUnanswered = 4;

// Sends the request data in a complex message of the given id and waits for the reply (an
// error reply has no data), as the kernel does: the request is sent again while nobody listens
// on the port (within kUpcallRetryWindow) and when a connection closes without a reply (a
// server that ended mid-request; kUpcallMaxUnanswered times). Fails, saying why, after that.
Result<UpcallPacket> sendUpcall(const std::string& portName, bool kernel, uint32_t messageId,
                                const std::vector<uint8_t>& requestData);
// One packet as it comes; an empty message at end of stream.
Result<UpcallPacket> receiveUpcallPacket(int fd);
Status sendUpcallPacket(int fd, const std::vector<uint8_t>& message,
                        const std::vector<uint8_t>& outOfLine);

// One pack-buffer item as the kernel writes and reads them: a string or a 32-bit number.
struct UpcallItem {
    uint16_t valueType = 0;
    bool isString = false;
    std::string text;
    uint32_t number = 0;
};
std::vector<uint8_t> packUpcallItems(const std::vector<UpcallItem>& items);
// None when the bytes are no well-formed item list.
std::optional<std::vector<UpcallItem>> unpackUpcallItems(const std::vector<uint8_t>& bytes);

} // namespace platform::simkernel
