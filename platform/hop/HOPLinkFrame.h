#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The frames of the phone link: each a 4-byte big-endian length and a bounded binary property
// list, a dictionary whose "K" names its kind. Both ends use this codec; a frame that fails it
// closes the connection it came on.
namespace platform::hop {

enum class HOPFrameKind {
    Hello,  // phone: its pairing identifier, name and properties (pairs on first sight)
    Switch, // phone: make the pairing "id" the active one
    Unpair, // phone: forget the pairing "id"
    Send,   // either way: a message, data or protobuf for a service
    Ack,    // either way: the result of a send
    Resource, // either way: a file of "size" bytes for a service; its chunks follow
    Chunk,    // either way: the next bytes of the resource "ident"
    Stream,   // watch: connect a stream of this "name"
    Attach,   // phone: the first frame of a stream's own connection ("id", "name"); once
              // hopd acks it the connection carries the stream's bytes
    Paired,   // watch: the hello of the pairing "id" is taken (after a ceremony, if it needed one)
    Refused,  // watch: why this connection is not served ("code", "why"); it is closed next
};

// Keys of the frame dictionary.
namespace frame {
inline constexpr const char* kKind = "K";
inline constexpr const char* kPairingID = "id";
inline constexpr const char* kName = "name";
inline constexpr const char* kProperties = "props";
inline constexpr const char* kIdentifier = "ident";
inline constexpr const char* kService = "svc";
inline constexpr const char* kType = "type";
inline constexpr const char* kPayload = "payload";
inline constexpr const char* kPriority = "prio";
inline constexpr const char* kOptions = "opts";
inline constexpr const char* kProtobufType = "ptype";
inline constexpr const char* kProtobufIsResponse = "presp";
inline constexpr const char* kIncomingResponseIdentifier = "inresp";
inline constexpr const char* kExpectsPeerResponse = "expects";
inline constexpr const char* kSuccess = "ok";
inline constexpr const char* kErrorCode = "code";
inline constexpr const char* kSize = "size";
inline constexpr const char* kMetadata = "meta";
inline constexpr const char* kData = "data";
inline constexpr const char* kWhy = "why";

// Payload types of a send.
inline constexpr const char* kTypeMessage = "message";
inline constexpr const char* kTypeData = "data";
inline constexpr const char* kTypeProtobuf = "protobuf";
inline constexpr const char* kTypeResource = "resource";
} // namespace frame

struct HOPLinkFrame {
    HOPFrameKind kind;
    Dictionary body; // checked against the kind's fields

    std::string string(const char* key) const;
    int64_t integer(const char* key, int64_t otherwise = 0) const;
    bool flag(const char* key) const;
    const Value* find(const char* key) const;
};

const char* kindName(HOPFrameKind kind);

// The payload behind a length prefix: a frame, or why it is none (undecodable, not a
// dictionary, an unknown kind, a missing field or one of the wrong type).
Result<HOPLinkFrame> decodeLinkFrame(std::span<const uint8_t> payload);

// The frame with its length prefix; fails for a kind whose fields it lacks or one too large.
Result<Data> encodeLinkFrame(HOPFrameKind kind, Dictionary body);

// The length-prefix bounds a reader of the link uses.
size_t maxLinkFrameBytes();

} // namespace platform::hop
