#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform::protobuf {

class PBCodable;

// Bytes of a value as a varint, and of a length-delimited value with its length in front.
inline size_t PBVarintSize(uint64_t value) {
    // 1 + floor(log2(value) / 7), without a division.
    return (size_t(63 - std::countl_zero(value | 1)) * 9 + 73) / 64;
}
inline size_t PBLengthDelimitedSize(size_t count) { return PBVarintSize(count) + count; }
inline size_t PBKeySize(uint32_t field) { return PBVarintSize(uint64_t(field) << 3); }

// Collects one message's encoding.
class PBDataWriter {
public:
    PBDataWriter() = default;

    const platform::Data& data() const { return data_; }
    platform::Data takeData() { return std::move(data_); }

    // Room for count more bytes, so that writing them moves nothing.
    void reserve(size_t count);

    void writeVarint(uint64_t value) {
        if (value < 0x80)
            data_.push_back(uint8_t(value));
        else
            writeLongVarint(value);
    }
    void writeKey(uint32_t field, uint8_t wireType) { writeVarint(uint64_t(field) << 3 | wireType); }
    void writeFixed32(uint32_t value);
    void writeFixed64(uint64_t value);
    void writeLengthDelimited(const uint8_t* bytes, size_t count);

    void writeBytes(std::span<const uint8_t> bytes) {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
    }

private:
    void writeLongVarint(uint64_t value);

    platform::Data data_;
};

// The Write…Field family: the key of the field number, then the value.
void PBDataWriterWriteBOOLField(PBDataWriter& writer, bool value, uint32_t field);
void PBDataWriterWriteUint32Field(PBDataWriter& writer, uint32_t value, uint32_t field);
// Negative values are sign-extended to ten bytes, as every protocol-buffer int32 is.
void PBDataWriterWriteInt32Field(PBDataWriter& writer, int32_t value, uint32_t field);
void PBDataWriterWriteUint64Field(PBDataWriter& writer, uint64_t value, uint32_t field);
void PBDataWriterWriteInt64Field(PBDataWriter& writer, int64_t value, uint32_t field);
void PBDataWriterWriteFloatField(PBDataWriter& writer, float value, uint32_t field);
void PBDataWriterWriteDoubleField(PBDataWriter& writer, double value, uint32_t field);
void PBDataWriterWriteFixed32Field(PBDataWriter& writer, uint32_t value, uint32_t field);
void PBDataWriterWriteStringField(PBDataWriter& writer, std::string_view value, uint32_t field);
void PBDataWriterWriteDataField(PBDataWriter& writer, std::span<const uint8_t> value,
                                uint32_t field);
// The message's own writeTo output as a length-delimited value.
void PBDataWriterWriteSubmessage(PBDataWriter& writer, const PBCodable& message, uint32_t field);

} // namespace platform::protobuf
