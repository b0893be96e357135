#include "shared/protobuf/PBDataWriter.h"

#include <bit>
#include <cstring>

#include "shared/protobuf/PBCodable.h"
#include "shared/protobuf/PBDataReader.h"

namespace shared::protobuf {

static size_t encodeVarint(uint64_t value, uint8_t* out) {
    size_t n = 0;
    while (value >= 0x80) {
        out[n++] = uint8_t(value) | 0x80;
        value >>= 7;
    }
    out[n++] = uint8_t(value);
    return n;
}

void PBDataWriter::writeVarint(uint64_t value) {
    if (value < 0x80) {
        data_.push_back(uint8_t(value));
        return;
    }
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

// One byte is kept for the length, the common case; a longer length moves the value up.
size_t PBDataWriter::beginLengthDelimited() {
    data_.push_back(0);
    return data_.size();
}

void PBDataWriter::endLengthDelimited(size_t start) {
    const size_t count = data_.size() - start;
    if (count < 0x80) {
        data_[start - 1] = uint8_t(count);
        return;
    }
    uint8_t buf[10];
    size_t n = encodeVarint(count, buf);
    data_.insert(data_.begin() + std::ptrdiff_t(start), buf + 1, buf + n);
    std::memcpy(data_.data() + start - 1, buf, 1);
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
    writer.writeKey(field, PBWireTypeLengthDelimited);
    size_t start = writer.beginLengthDelimited();
    message.writeTo(writer);
    writer.endLengthDelimited(start);
}

} // namespace shared::protobuf
