/*
 * Declares the same kinds of message in two storage styles: plain structs whose members carry
 * their own presence, and classes that keep presence in has-bits and are reached through
 * accessors. Each type passes itself to PBMessage and supplies a static field table that names its
 * members. A member added here therefore needs a row in that table too, or nothing driven by the
 * table will see it.
 */
#pragma once

#include "platform/protobuf/PBAccessors.h"
#include "platform/protobuf/PBMessage.h"
#include "platform/protobuf/PBRequest.h"

#include <span>

// Our declarations of the messages of golden.proto.
namespace platform::protobuf::golden {

struct Leaf : PBMessage<Leaf> {
    PBString name;
    // A scalar is a value with a has flag beside it, so a present 0 differs from an absent one,
    // and an absent one may still hold a stale value.
    PBScalar<uint32_t> count;
    // The list itself may be missing, which is a different state from a list that is there but
    // empty.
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
    // Held through a shared pointer: assigning the field shares the nested message, it does not
    // duplicate it.
    PBMessageField<Leaf> leaf;
    PBRepeatedString names;
    PBRepeatedMessage<Leaf> leaves;
    // Nothing in this declaration tells it from far; only its table row makes it fixed-width.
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
    // Envelope declares no such constant, and this is the only difference between the two types.
    static constexpr PBReadFailure kReadFailure = PBReadFailure::ClearMessage;
    PBMessageField<Everything> body;
    PBMessageField<Leaf> note;
    PBScalar<uint32_t> packet;
    static std::span<const PBField> fieldTable();
};

// The second argument puts PBRequest in place of the default that the other plain structs use.
struct Versioned : PBMessage<Versioned, PBRequest> {
    PBScalar<uint32_t> version;
    PBBytes clientData;
    PBScalar<bool> expectsResponse;
    static std::span<const PBField> fieldTable();
};

struct Sparse : PBMessage<Sparse> {
    PBScalar<uint32_t> near;
    PBRepeatedString labels;
    PBString distant;
    PBScalar<uint32_t> farthest;
    static std::span<const PBField> fieldTable();
};

// Leaf and Everything again, keeping presence in has-bits behind accessors.
class BitLeaf : public PBMessage<BitLeaf, PBHasBits<1>> {
public:
    // The first argument is the field number and must match the number in the table row for name_,
    // the storage this line declares.
    PB_BIT_OBJECT(1, PBString, name, Name)
    PB_BIT_SCALAR(2, uint32_t, count, Count)
    PB_BIT_REPEATED_STRING(3, tags, Tags, tag, Tag)
    static std::span<const PBField> fieldTable();
};

class BitEverything : public PBMessage<BitEverything, PBHasBits<5>> {
public:
    PB_BIT_SCALAR(1, bool, flag, Flag)
    PB_BIT_SCALAR(2, uint32_t, small, Small)
    PB_BIT_SCALAR(3, int32_t, signedValue, SignedValue)
    PB_BIT_SCALAR(4, uint64_t, large, Large)
    PB_BIT_SCALAR(5, double, real, Real)
    PB_BIT_OBJECT(6, PBString, text, Text)
    PB_BIT_OBJECT(7, PBBytes, blob, Blob)
    PB_BIT_MESSAGE(8, BitLeaf, leaf, Leaf)
    PB_BIT_REPEATED_STRING(9, names, Names, name, Name)
    PB_BIT_REPEATED_MESSAGE(10, BitLeaf, leaves, Leaves, leafElement, LeafElement)
    PB_BIT_SCALAR(20, uint32_t, stamp, Stamp)
    PB_BIT_SCALAR(300, uint32_t, far, Far)
    static std::span<const PBField> fieldTable();
};

// Its table names field 3 for the storage of field 2.
class MisnumberedLeaf : public PBMessage<MisnumberedLeaf, PBHasBits<1>> {
public:
    PB_BIT_SCALAR(2, uint32_t, count, Count)
    static std::span<const PBField> fieldTable();
};

} // namespace platform::protobuf::golden
