#pragma once

#include <span>

#include "platform/protobuf/PBMessage.h"
#include "platform/protobuf/PBRequest.h"

// Our declarations of the messages of golden.proto.
namespace platform::protobuf::golden {

struct Leaf : PBMessage<Leaf> {
    PBString name;
    PBScalar<uint32_t> count;
    PBRepeatedString tags;
    static std::span<const PBField> fieldTable();
};

struct Everything : PBMessage<Everything> {
    PBScalar<bool> flag;
    PBScalar<uint32_t> small;
    PBScalar<int32_t> signedValue;
    PBScalar<uint64_t> large;
    PBScalar<double> real;
    PBString text;
    PBBytes blob;
    PBMessageField<Leaf> leaf;
    PBRepeatedString names;
    PBRepeatedMessage<Leaf> leaves;
    PBScalar<uint32_t> stamp;
    PBScalar<uint32_t> far;
    static std::span<const PBField> fieldTable();
};

struct Envelope : PBMessage<Envelope> {
    PBMessageField<Everything> body;
    PBMessageField<Leaf> note;
    PBScalar<uint32_t> packet;
    static std::span<const PBField> fieldTable();
};

// The same fields, for a message that a failed read leaves empty.
struct ClearingEnvelope : PBMessage<ClearingEnvelope> {
    static constexpr PBReadFailure kReadFailure = PBReadFailure::ClearMessage;
    PBMessageField<Everything> body;
    PBMessageField<Leaf> note;
    PBScalar<uint32_t> packet;
    static std::span<const PBField> fieldTable();
};

struct Versioned : PBMessage<Versioned, PBRequest> {
    PBScalar<uint32_t> version;
    PBBytes clientData;
    PBScalar<bool> expectsResponse;
    static std::span<const PBField> fieldTable();
};

struct Sparse : PBMessage<Sparse> {
    PBScalar<uint32_t> near;
    PBString distant;
    PBScalar<uint32_t> farthest;
    static std::span<const PBField> fieldTable();
};

} // namespace platform::protobuf::golden
