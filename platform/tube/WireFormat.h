#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The message wire form. A frame on the socket is a big-endian u32 payload length and the
// payload; the file descriptors of a frame ride with its first bytes (SCM_RIGHTS).
//
// Payload: a fixed header, then one Value.
//   u8 version (1), u8 kind, u8 flags, u8 descriptor count, u64 message id, u64 in-reply-to
// Value: a type tag, then its data; integers big-endian.
//   0x00 null   0x01 false   0x02 true   0x03 int64   0x04 uint64   0x05 double (IEEE bits)
//   0x06 string (u32 length, bytes)   0x07 data (u32 length, bytes)   0x08 date (double)
//   0x09 UUID (16 bytes)   0x0A array (u32 count, values)
//   0x0B dictionary (u32 count, then count × (u32 key length, key bytes, value); keys unique)
//   0x0C file descriptor (u32 index into the frame's descriptors)
// Everything here reads outside input: lengths, counts and depth are bounded and a frame
// that breaks any rule is an error, never a crash.
namespace platform::tube::wire {

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kLengthPrefixBytes = 4;
inline constexpr size_t kHeaderBytes = 20;
inline constexpr size_t kMaxPayloadBytes = 16u << 20;
inline constexpr size_t kMaxFds = 32;
inline constexpr size_t kMaxDepth = 64;
inline constexpr size_t kMaxValues = 1u << 20;
// What a frame may cost once decoded (the values' slots, strings and data, an allocation's
// overhead each): kMaxDecodedPerByte times its payload, at least kMinDecodedBudget, at most
// kMaxDecodedBytes. Values take several times their wire bytes, so without this a 16 MiB
// frame of small entries grows to hundreds of MB. A frame past it is malformed; a message
// past it is not sent.
inline constexpr size_t kMaxDecodedPerByte = 8;
inline constexpr size_t kMinDecodedBudget = 1u << 20;
inline constexpr size_t kMaxDecodedBytes = 32u << 20;
size_t decodedBudget(size_t payloadBytes);

enum class Kind : uint8_t {
    Message = 1,     // a dictionary; may expect a reply
    Reply = 2,       // a dictionary answering in-reply-to; final or more to come
    Invoke = 3,      // {"selector", "arguments"} for the exported object; may expect a reply
    InvokeReply = 4, // an array, the reply callback's values
    InvokeError = 5, // {"domain", "code", "description"}: the call failed on the far side
    Refused = 6,     // the listener did not accept this connection; it closes next
    Challenge = 7,   // {"nonce"}: the server asks the process that connected to show itself
    Proof = 8,       // {"nonce"}: the answer, written by that process (see Connection)
};

enum Flags : uint8_t {
    kExpectsReply = 1 << 0,
    kFinal = 1 << 1,
    kKnownFlags = kExpectsReply | kFinal,
};

struct Header {
    Kind kind = Kind::Message;
    uint8_t flags = 0;
    uint8_t fdCount = 0;
    uint64_t id = 0;
    uint64_t inReplyTo = 0;
};

struct Frame {
    Header header;
    Value body;
    // The process that wrote the frame, as the kernel reports it where the reader asks
    // (SO_PASSCRED); 0 when not asked, −1 when its bytes came from more than one process.
    int32_t sender = 0;
};

// An encoded frame: the bytes to write (length prefix included) and the descriptors to pass
// with them, in index order. The descriptors stay owned by the frame's values.
struct EncodedFrame {
    Data bytes;
    std::vector<int> fds;
};

Result<EncodedFrame> encodeFrame(const Header& header, const Value& body);
// The same bytes as for Value(body), without the copy.
Result<EncodedFrame> encodeFrame(const Header& header, const Dictionary& body);

// The header of one payload (length prefix excluded).
Result<Header> decodeHeader(std::span<const uint8_t> payload);
// The body after the header; fds are the frame's descriptors (header.fdCount of them).
Result<Value> decodeBody(std::span<const uint8_t> payload, std::span<const FileDescriptor> fds);

// A bare Value, with descriptors collected into / read from the given list.
Result<Data> encodeValue(const Value& value, std::vector<int>& fds);
Result<Value> decodeValue(std::span<const uint8_t> bytes, std::span<const FileDescriptor> fds);

} // namespace platform::tube::wire
