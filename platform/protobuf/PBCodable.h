#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBDataWriter.h"
#include "platform/protobuf/PBField.h"

namespace platform::protobuf {

// The base of every protocol-buffer message. A message declares its fields once, as a table
// of PBField rows (see PBMessage); reading, writing, copying, merging, equality, hash and the
// dictionary form all walk that table.
class PBLayout;

class PBCodable {
public:
    virtual ~PBCodable() = default;

    virtual std::span<const PBField> fields() const = 0;
    virtual const PBLayout& layout() const = 0;
    virtual PBReadFailure readFailure() const = 0;
    // A deep copy: strings, bytes and messages by their own copy.
    virtual std::shared_ptr<PBCodable> copyWithZone() const = 0;

    // True when the message was read without error; see PBReadFields.
    bool readFrom(PBDataReader& reader);
    // Present fields in increasing field number; nothing unknown is kept, no end marker.
    // Room for the whole message is reserved before the first byte.
    void writeTo(PBDataWriter& writer) const;
    // The bytes writeTo writes.
    size_t encodedSize() const;
    platform::Data data() const;

    // Sets the other message's fields to this one's present fields, sharing string, bytes and
    // message objects; a repeated field with elements replaces the other's list. Does nothing
    // for a message of another class.
    void copyTo(PBCodable& other) const;
    // Takes over the other message's present fields: embedded messages merge recursively,
    // repeated elements are appended. Does nothing for a message of another class.
    void mergeFrom(const PBCodable& other);
    // Exactly the same class and every field equal (an absent list differs from an empty one;
    // an absent scalar from a present 0).
    bool isEqual(const PBCodable& other) const;
    // XOR of the fields' contributions, 32-bit arithmetic.
    uint32_t hash() const;
    // One entry per present field, keyed by the field's name.
    platform::Dictionary dictionaryRepresentation() const;
    // "<Class: 0x…> " followed by the dictionary form.
    std::string description() const;
    // Leaves no field present.
    void clear();

    std::string className() const;

protected:
    PBCodable() = default;
    PBCodable(const PBCodable&) = default;
    PBCodable& operator=(const PBCodable&) = default;
};

} // namespace platform::protobuf
