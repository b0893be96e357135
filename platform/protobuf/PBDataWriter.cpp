#include "platform/protobuf/PBDataWriter.h"

#include <algorithm>
#include <bit>

#include "platform/protobuf/PBCodable.h"
#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBReverseEncoder.h"

namespace platform::protobuf {

static size_t encodeVarint(uint64_t value, uint8_t* out) {
    size_t n = 0;
    while (value >= 0x80) {
        out[n++] = uint8_t(value) | 0x80;
        value >>= 7;
    }
    out[n++] = uint8_t(value);
    return n;
}

// Grows at least twofold, so that many small reservations on one writer stay linear.
void PBDataWriter::reserve(size_t count) {
    const size_t needed = data_.size() + count;
    if (needed > data_.capacity())
        data_.reserve(std::max(needed, 2 * data_.capacity()));
}

void PBDataWriter::writeLongVarint(uint64_t value) {
    uint8_t buf[10];
    size_t n = encodeVarint(value, buf);
    data_.insert(data_.end(), buf, buf + n);
}

void PBDataWriter::writeFixed32(uint32_t value) {
    uint8_t buf[4];
    for (int i = 0; i < 4; ++i)
        buf[i] = uint8_t(value >> (8 * i));
    data_.insert(data_.end(), buf, buf + 4);
}

void PBDataWriter::writeFixed64(uint64_t value) {
    uint8_t buf[8];
    for (int i = 0; i < 8; ++i)
        buf[i] = uint8_t(value >> (8 * i));
    data_.insert(data_.end(), buf, buf + 8);
}

void PBDataWriter::writeLengthDelimited(const uint8_t* bytes, size_t count) {
    writeVarint(count);
    data_.insert(data_.end(), bytes, bytes + count);
}

void PBDataWriterWriteBOOLField(PBDataWriter& writer, bool value, uint32_t field) {
    writer.writeKey(field, PBWireTypeVarint);
    writer.writeVarint(value ? 1 : 0);
}

void PBDataWriterWriteUint32Field(PBDataWriter& writer, uint32_t value, uint32_t field) {
    writer.writeKey(field, PBWireTypeVarint);
    writer.writeVarint(value);
}

void PBDataWriterWriteInt32Field(PBDataWriter& writer, int32_t value, uint32_t field) {
    writer.writeKey(field, PBWireTypeVarint);
    writer.writeVarint(uint64_t(int64_t(value)));
}

void PBDataWriterWriteUint64Field(PBDataWriter& writer, uint64_t value, uint32_t field) {
    writer.writeKey(field, PBWireTypeVarint);
    writer.writeVarint(value);
}

void PBDataWriterWriteInt64Field(PBDataWriter& writer, int64_t value, uint32_t field) {
    writer.writeKey(field, PBWireTypeVarint);
    writer.writeVarint(uint64_t(value));
}

void PBDataWriterWriteFloatField(PBDataWriter& writer, float value, uint32_t field) {
    writer.writeKey(field, PBWireTypeFixed32);
    writer.writeFixed32(std::bit_cast<uint32_t>(value));
}

void PBDataWriterWriteDoubleField(PBDataWriter& writer, double value, uint32_t field) {
    writer.writeKey(field, PBWireTypeFixed64);
    writer.writeFixed64(std::bit_cast<uint64_t>(value));
}

void PBDataWriterWriteFixed32Field(PBDataWriter& writer, uint32_t value, uint32_t field) {
    writer.writeKey(field, PBWireTypeFixed32);
    writer.writeFixed32(value);
}

void PBDataWriterWriteStringField(PBDataWriter& writer, std::string_view value, uint32_t field) {
    writer.writeKey(field, PBWireTypeLengthDelimited);
    writer.writeLengthDelimited(reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

void PBDataWriterWriteDataField(PBDataWriter& writer, std::span<const uint8_t> value,
                                uint32_t field) {
    writer.writeKey(field, PBWireTypeLengthDelimited);
    writer.writeLengthDelimited(value.data(), value.size());
}

void PBDataWriterWriteSubmessage(PBDataWriter& writer, const PBCodable& message, uint32_t field) {
    PBReverseEncoder encoder;
    encoder.prependFields(message);
    writer.writeKey(field, PBWireTypeLengthDelimited);
    writer.writeVarint(encoder.size());
    writer.writeBytes(encoder.bytes());
}

} // namespace platform::protobuf
