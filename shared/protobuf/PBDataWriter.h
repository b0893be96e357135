#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/foundation/Value.h"

namespace shared::protobuf {

class PBCodable;

// Collects one message's encoding.
class PBDataWriter {
public:
    PBDataWriter() = default;

    const platform::Data& data() const { return data_; }
    platform::Data takeData() { return std::move(data_); }

    void writeVarint(uint64_t value);
    void writeKey(uint32_t field, uint8_t wireType) { writeVarint(uint64_t(field) << 3 | wireType); }
    void writeFixed32(uint32_t value);
    void writeFixed64(uint64_t value);
    void writeLengthDelimited(const uint8_t* bytes, size_t count);

    // Marks the start of a length-delimited value whose bytes follow; endLengthDelimited puts
    // the length in front of them.
    size_t beginLengthDelimited();
    void endLengthDelimited(size_t start);

private:
    platform::Data data_;
};

// The Write…Field family: the key of the field number, then the value.
void PBDataWriterWriteBOOLField(PBDataWriter& writer, bool value, uint32_t field);
void PBDataWriterWriteUint32Field(PBDataWriter& writer, uint32_t value, uint32_t field);
// Negative values are sign-extended to ten bytes, as every protocol-buffer int32 is.
void PBDataWriterWriteInt32Field(PBDataWriter& writer, int32_t value, uint32_t field);
void PBDataWriterWriteUint64Field(PBDataWriter& writer, uint64_t value, uint32_t field);
void PBDataWriterWriteDoubleField(PBDataWriter& writer, double value, uint32_t field);
void PBDataWriterWriteFixed32Field(PBDataWriter& writer, uint32_t value, uint32_t field);
void PBDataWriterWriteStringField(PBDataWriter& writer, std::string_view value, uint32_t field);
void PBDataWriterWriteDataField(PBDataWriter& writer, std::span<const uint8_t> value,
                                uint32_t field);
// The message's own writeTo output as a length-delimited value.
void PBDataWriterWriteSubmessage(PBDataWriter& writer, const PBCodable& message, uint32_t field);

} // namespace shared::protobuf
