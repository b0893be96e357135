/*
 * Encodes and decodes the frames of the phone link and checks them against two tables, one of kind
 * names and one of the fields each kind takes. Both directions run the same checkFrame, so a frame
 * is held to the same field rules when it is sent and when it arrives. Decoding goes from the size
 * bound through the property list and the kind to the fields, and stops at the first failure. The
 * accessors of HOPLinkFrame then read the body and give a default for an entry that is absent or
 * of another type.
 */
#include "platform/hop/HOPLinkFrame.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform::hop {

static constexpr const char* kFrameErrorDomain = "com.velbin.hopwire.frame";

// Any accepts whatever value is there; PairingID is a string that must also parse as a UUID.
enum class FieldType { String, Integer, Bool, Dictionary, Data, Any, PairingID };

struct KindRow {
    HOPFrameKind kind;
    const char* name;
};
// These names go on the wire, so both ends must agree on them. A kind without a row would be
// encoded as "?", which kindNamed does not find.
static constexpr std::array kKinds{
    KindRow{HOPFrameKind::Hello, "hello"},     KindRow{HOPFrameKind::Switch, "switch"},
    KindRow{HOPFrameKind::Unpair, "unpair"},   KindRow{HOPFrameKind::Send, "send"},
    KindRow{HOPFrameKind::Ack, "ack"},         KindRow{HOPFrameKind::Resource, "resource"},
    KindRow{HOPFrameKind::Chunk, "chunk"},     KindRow{HOPFrameKind::Stream, "stream"},
    KindRow{HOPFrameKind::Attach, "attach"},   KindRow{HOPFrameKind::Paired, "paired"},
    KindRow{HOPFrameKind::Refused, "refused"},
};

// One field of one kind. A key that has no row for its kind is let through unchecked, so an extra
// entry does not make a frame fail.
struct FieldRow {
    HOPFrameKind kind;
    const char* key;
    FieldType type;
    bool required;
};
// A key can stand under several kinds with different demands: "code" is optional in an ack but
// required in a refusal, and "name" is optional only in a hello.
static constexpr std::array kFields{
    FieldRow{HOPFrameKind::Hello, frame::kPairingID, FieldType::PairingID, true},
    FieldRow{HOPFrameKind::Hello, frame::kName, FieldType::String, false}, // kept when absent
    FieldRow{HOPFrameKind::Hello, frame::kProperties, FieldType::Dictionary, false},
    FieldRow{HOPFrameKind::Switch, frame::kPairingID, FieldType::PairingID, true},
    FieldRow{HOPFrameKind::Unpair, frame::kPairingID, FieldType::PairingID, true},
    FieldRow{HOPFrameKind::Send, frame::kIdentifier, FieldType::String, true},
    FieldRow{HOPFrameKind::Send, frame::kService, FieldType::String, true},
    FieldRow{HOPFrameKind::Send, frame::kType, FieldType::String, true},
    FieldRow{HOPFrameKind::Send, frame::kPayload, FieldType::Any, true},
    FieldRow{HOPFrameKind::Send, frame::kPriority, FieldType::Integer, true},
    FieldRow{HOPFrameKind::Send, frame::kOptions, FieldType::Dictionary, false},
    FieldRow{HOPFrameKind::Send, frame::kProtobufType, FieldType::Integer, false},
    FieldRow{HOPFrameKind::Send, frame::kProtobufIsResponse, FieldType::Bool, false},
    FieldRow{HOPFrameKind::Send, frame::kIncomingResponseIdentifier, FieldType::String, false},
    FieldRow{HOPFrameKind::Send, frame::kExpectsPeerResponse, FieldType::Bool, false},
    FieldRow{HOPFrameKind::Ack, frame::kIdentifier, FieldType::String, true},
    FieldRow{HOPFrameKind::Ack, frame::kSuccess, FieldType::Bool, true},
    FieldRow{HOPFrameKind::Ack, frame::kErrorCode, FieldType::Integer, false},
    FieldRow{HOPFrameKind::Resource, frame::kIdentifier, FieldType::String, true},
    FieldRow{HOPFrameKind::Resource, frame::kService, FieldType::String, true},
    FieldRow{HOPFrameKind::Resource, frame::kSize, FieldType::Integer, true},
    FieldRow{HOPFrameKind::Resource, frame::kMetadata, FieldType::Dictionary, false},
    FieldRow{HOPFrameKind::Resource, frame::kPriority, FieldType::Integer, true},
    FieldRow{HOPFrameKind::Resource, frame::kOptions, FieldType::Dictionary, false},
    FieldRow{HOPFrameKind::Chunk, frame::kIdentifier, FieldType::String, true},
    FieldRow{HOPFrameKind::Chunk, frame::kData, FieldType::Data, true},
    FieldRow{HOPFrameKind::Stream, frame::kName, FieldType::String, true},
    FieldRow{HOPFrameKind::Stream, frame::kOptions, FieldType::Dictionary, false},
    FieldRow{HOPFrameKind::Attach, frame::kPairingID, FieldType::PairingID, true},
    FieldRow{HOPFrameKind::Attach, frame::kName, FieldType::String, true},
    FieldRow{HOPFrameKind::Paired, frame::kPairingID, FieldType::PairingID, true},
    FieldRow{HOPFrameKind::Refused, frame::kErrorCode, FieldType::Integer, true},
    FieldRow{HOPFrameKind::Refused, frame::kWhy, FieldType::String, true},
};

static Error frameError(const std::string& what) {
    return Error::withDescription(kFrameErrorDomain, 1, what);
}

static bool hasType(const Value& v, FieldType type) {
    switch (type) {
    case FieldType::String:
        return v.isString();
    case FieldType::Integer:
        return v.isInteger();
    case FieldType::Bool:
        return v.isBool();
    case FieldType::Dictionary:
        return v.isDictionary();
    case FieldType::Data:
        return v.isData();
    case FieldType::Any:
        return true;
    case FieldType::PairingID:
        return v.isString() && Uuid::parse(v.asString()).has_value();
    }
    return false;
}

static std::optional<HOPFrameKind> kindNamed(const std::string& name) {
    for (const auto& row : kKinds)
        if (name == row.name)
            return row.kind;
    return std::nullopt;
}

const char* kindName(HOPFrameKind kind) {
    for (const auto& row : kKinds)
        if (row.kind == kind)
            return row.name;
    return "?";
}

// Walks the table, not the body, which is how a missing required field is found. In an integer
// field 9223372036854775807 passes and the unsigned 9223372036854775808 is refused.
static Status checkFields(HOPFrameKind kind, const Dictionary& body) {
    for (const auto& row : kFields) {
        if (row.kind != kind)
            continue;
        auto it = body.find(row.key);
        if (it == body.end()) {
            if (row.required)
                return frameError(std::string("a ") + kindName(kind) + " frame lacks \"" + row.key +
                                  "\"");
            continue;
        }
        if (!hasType(it->second, row.type))
            return frameError(std::string("\"") + row.key + "\" of a " + kindName(kind) +
                              " frame has the wrong type");
        // An unsigned integer past the signed range is read as a negative number further on.
        if (row.type == FieldType::Integer && it->second.isUInt() &&
            it->second.asUInt() > uint64_t(INT64_MAX))
            return frameError(std::string("\"") + row.key + "\" of a " + kindName(kind) +
                              " frame is out of range");
    }
    return {};
}

// A send's payload type names what the payload holds.
static Status checkPayload(const Dictionary& body) {
    // The finds are dereferenced untested: checkFields must have passed first, since it proves
    // that both entries are there and that the type is a string.
    const std::string& type = body.find(frame::kType)->second.asString();
    const Value& payload = body.find(frame::kPayload)->second;
    if (type == frame::kTypeMessage)
        return payload.isDictionary() ? Status{} : frameError("a message payload is no dictionary");
    if (type == frame::kTypeData || type == frame::kTypeProtobuf)
        return payload.isData() ? Status{} : frameError("a data payload is no data");
    // kTypeResource ends up here too: a file travels as a Resource frame, not as a send.
    return frameError("unknown payload type \"" + type + "\"");
}

static Status checkFrame(HOPFrameKind kind, const Dictionary& body) {
    PLATFORM_TRY(checkFields(kind, body));
    if (kind == HOPFrameKind::Send)
        return checkPayload(body);
    // The size is a required field, so the find cannot miss once checkFields has passed. Zero is
    // allowed.
    if (kind == HOPFrameKind::Resource && body.find(frame::kSize)->second.asInt() < 0)
        return frameError("a resource of negative size");
    return {};
}

Result<HOPLinkFrame> decodeLinkFrame(std::span<const uint8_t> payload) {
    if (payload.size() > kHOPMaxFrameBytes)
        return frameError("frame too large");
    // Depth and object count are bounded as well, because a payload within the size bound can
    // still nest deeply or hold very many objects.
    PropertyListLimits limits{kHOPMaxFrameDepth, kHOPMaxFrameObjects};
    auto value = readBinaryPropertyList(payload, limits);
    if (!value.ok())
        return frameError("undecodable frame: " + value.error().localizedDescription());
    if (!value->isDictionary())
        return frameError("a frame is no dictionary");
    Dictionary body = std::move(value->asDictionary());
    auto kindValue = body.find(frame::kKind);
    if (kindValue == body.end() || !kindValue->second.isString())
        return frameError("a frame without a kind");
    auto kind = kindNamed(kindValue->second.asString());
    if (!kind)
        return frameError("unknown frame kind \"" + kindValue->second.asString() + "\"");
    PLATFORM_TRY(checkFrame(*kind, body));
    return HOPLinkFrame{*kind, std::move(body)};
}

// The body is taken by value because the kind is added to it, over whatever stood under "K".
// HOPChunkFrame lays out chunk frames to the same bytes by itself, so a change of the layout here
// has to be made there too.
Result<Data> encodeLinkFrame(HOPFrameKind kind, Dictionary body) {
    body[frame::kKind] = kindName(kind);
    PLATFORM_TRY(checkFrame(kind, body));
    auto bytes = writeBinaryPropertyList(Value(std::move(body)));
    if (!bytes.ok())
        return bytes.error();
    // The bound applies to the property list without its prefix, just as decodeLinkFrame measures
    // its payload.
    if (bytes->size() > kHOPMaxFrameBytes)
        return frameError("frame too large");
    Data out(4 + bytes->size());
    // The cast loses nothing, as the size is at most 8388608 here. The prefix counts only the
    // bytes after it, most significant first: 300 bytes give 00 00 01 2c.
    uint32_t n = uint32_t(bytes->size());
    out[0] = uint8_t(n >> 24);
    out[1] = uint8_t(n >> 16);
    out[2] = uint8_t(n >> 8);
    out[3] = uint8_t(n);
    std::memcpy(out.data() + 4, bytes->data(), bytes->size());
    return out;
}

// The bound leaves out the prefix, so a whole frame can be four bytes longer.
size_t maxLinkFrameBytes() {
    return kHOPMaxFrameBytes;
}

// An absent entry, one of another type and a truly empty string all come back empty; find tells
// them apart.
std::string HOPLinkFrame::string(const char* key) const {
    auto v = find(key);
    return v && v->isString() ? v->asString() : std::string();
}

// Integer fields listed in kFields were range-checked on decoding, so a large unsigned value does
// not come out negative here.
int64_t HOPLinkFrame::integer(const char* key, int64_t otherwise) const {
    auto v = find(key);
    return v && v->isInteger() ? v->asInt() : otherwise;
}

bool HOPLinkFrame::flag(const char* key) const {
    auto v = find(key);
    return v && v->isBool() && v->asBool();
}

// The pointer leads into body, so it must not be used once the frame is gone or the entry is
// removed.
const Value* HOPLinkFrame::find(const char* key) const {
    auto it = body.find(key);
    return it == body.end() ? nullptr : &it->second;
}

} // namespace platform::hop
