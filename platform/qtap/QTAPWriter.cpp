/*
 * Appends records to one byte vector, each an eight-byte header of code and length followed by its
 * payload. Integers and strings go through writeLeaf. beginContainer leaves a zero length that
 * endContainer patches, innermost first, so each begin needs its end before the data is taken.
 */
#include "platform/qtap/QTAPWriter.h"

#include <stdexcept>

namespace platform::QTAP {

namespace {
void putBigEndian(uint8_t* out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out[i] = uint8_t(value >> (8 * (width - 1 - i)));
}
} // namespace

void Writer::writeHeader(uint32_t code, uint32_t length) {
    const size_t at = data_.size();
    data_.resize(at + 8);
    putBigEndian(data_.data() + at, code, 4);
    putBigEndian(data_.data() + at + 4, length, 4);
}

void Writer::beginContainer(uint32_t code) {
    writeHeader(code, 0);
    // Kept as an offset because data_ may reallocate while children are written.
    open_.push_back(data_.size() - 4);
}

void Writer::endContainer() {
    if (open_.empty())
        throw std::logic_error("QTAP writer: no open container to end");
    const size_t lengthAt = open_.back();
    open_.pop_back();
    // A container begun at offset 0 has its length field at 4. With one two-byte leaf inside,
    // data_ holds 18 bytes, so the length is 18 - 8 = 10.
    const size_t length = data_.size() - (lengthAt + 4);
    if (length > UINT32_MAX)
        throw std::length_error("QTAP writer: container longer than 4 GiB");
    putBigEndian(data_.data() + lengthAt, length, 4);
}

void Writer::writeLeaf(uint32_t code, std::span<const uint8_t> bytes) {
    // Checked before the header is written, so a refused leaf leaves data_ unchanged.
    if (bytes.size() > UINT32_MAX)
        throw std::length_error("QTAP writer: leaf longer than 4 GiB");
    writeHeader(code, uint32_t(bytes.size()));
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

void Writer::writeInteger(uint32_t code, uint64_t value, size_t width) {
    if (width != 1 && width != 2 && width != 4 && width != 8)
        throw std::invalid_argument("QTAP writer: integer width must be 1, 2, 4 or 8");
    uint8_t bytes[8];
    putBigEndian(bytes, value, width);
    writeLeaf(code, {bytes, width});
}

void Writer::writeString(uint32_t code, std::string_view text) {
    writeLeaf(code, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

} // namespace platform::QTAP
