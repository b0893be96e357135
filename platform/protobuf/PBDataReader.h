#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform::protobuf {

// Wire types of a field key.
enum PBWireType : uint8_t {
    PBWireTypeVarint = 0,
    PBWireTypeFixed64 = 1,
    PBWireTypeLengthDelimited = 2,
    PBWireTypeStartGroup = 3,
    PBWireTypeEndGroup = 4,
    PBWireTypeFixed32 = 5,
};

struct PBDataReaderMark;

// A cursor over protocol-buffer bytes: the buffer, the bound of the current window (the
// length), the position and an error flag. Reading past the bound sets the flag; nothing is
// ever read beyond it.
class PBDataReader {
public:
    // Views the bytes, which must outlive the reader.
    explicit PBDataReader(std::span<const uint8_t> bytes);
    // Owns a copy of the bytes.
    static PBDataReader initWithData(platform::Data data);

    PBDataReader(PBDataReader&& other) noexcept;
    PBDataReader& operator=(PBDataReader&&) = delete;
    PBDataReader(const PBDataReader&) = delete;

    const uint8_t* bytes() const { return bytes_; }
    size_t length() const { return length_; }
    size_t position() const { return position_; }
    void setPosition(size_t position) { position_ = position < length_ ? position : length_; }
    bool hasError() const { return error_; }
    void setError() { error_ = true; }
    bool hasMoreData() const { return position_ < length_ && !error_; }

    // A varint of at most ten bytes. A byte past the bound sets the error flag and the value
    // reads 0; ten bytes that all continue are consumed and read 0.
    uint64_t readVarint() {
        if (position_ < length_ && bytes_[position_] < 0x80)
            return bytes_[position_++];
        return readLongVarint();
    }
    // Four or eight little-endian bytes; fewer left sets the error flag and reads 0.
    uint32_t readFixed32();
    uint64_t readFixed64();
    // Skips n bytes; fewer left sets the error flag.
    bool skip(uint64_t n);

    // Windows (see PBReaderPlaceMark).
    size_t depth() const { return depth_; }

private:
    uint64_t readLongVarint();

    friend bool PBReaderPlaceMark(PBDataReader&, PBDataReaderMark*);
    friend void PBReaderRecallMark(PBDataReader&, const PBDataReaderMark*);

    platform::Data owned_;
    const uint8_t* bytes_ = nullptr;
    size_t length_ = 0;
    size_t position_ = 0;
    size_t depth_ = 0;
    bool error_ = false;
};

// The outer bound saved while the reader is narrowed to one length-delimited value.
struct PBDataReaderMark {
    size_t length = 0;
};

// Deepest nesting of windows (embedded messages, groups) a reader accepts.
inline constexpr size_t kPBMaxDepth = 100;

// Reads a length and narrows the reader to the next that many bytes, saving the outer bound
// in the mark. False (nothing narrowed) when the length cannot be read, runs past the bound,
// or windows nest deeper than kPBMaxDepth.
bool PBReaderPlaceMark(PBDataReader& reader, PBDataReaderMark* mark);
// Restores the outer bound; the position moves to the end of the window, so a value that
// stopped early inside it is never read again as outer fields.
void PBReaderRecallMark(PBDataReader& reader, const PBDataReaderMark* mark);

// Decodes a varint from the start of a buffer; true when a complete varint of at most ten
// bytes was found. The bytes examined are reported in any case.
bool PBReaderReadVarIntBuf(const uint8_t* bytes, size_t count, uint64_t* value, size_t* consumed);

// One length-delimited value at the position. Null when it runs past the bound (error flag
// set); a string is also null when its bytes are not UTF-8 (flag untouched).
std::optional<platform::Data> PBReaderReadData(PBDataReader& reader);
std::optional<std::string> PBReaderReadString(PBDataReader& reader);
// The same, as views of the reader's bytes.
std::optional<std::span<const uint8_t>> PBReaderReadLongDataView(PBDataReader& reader);
// True when the bytes are well-formed UTF-8.
bool PBIsValidUTF8(const uint8_t* bytes, size_t count);

// Most values are shorter than 128 bytes: their one-byte length is read here, the rest
// (and a reader already in error) by PBReaderReadLongDataView.
inline std::optional<std::span<const uint8_t>> PBReaderReadDataView(PBDataReader& reader) {
    const size_t at = reader.position();
    if (at < reader.length() && !reader.hasError()) {
        const size_t count = reader.bytes()[at];
        if (count < 0x80 && count < reader.length() - at) {
            reader.setPosition(at + 1 + count);
            return std::span(reader.bytes() + at + 1, count);
        }
    }
    return PBReaderReadLongDataView(reader);
}
inline std::optional<std::string_view> PBReaderReadStringView(PBDataReader& reader) {
    const auto bytes = PBReaderReadDataView(reader);
    if (!bytes || !PBIsValidUTF8(bytes->data(), bytes->size()))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// How many length-delimited values follow one another under the same key from the position,
// the one there (whose key was just read) included: the elements of a list, as writers put
// them. At least 1; a hint for reserving the list, nothing is read.
size_t PBReaderCountRun(const PBDataReader& reader, uint64_t key);

// Skips one value of the given field number and wire type; false when it cannot (a value
// past the bound, wire type 4, 6 or 7, or a group without its matching end).
bool PBReaderSkipValueWithTag(PBDataReader& reader, uint64_t field, uint8_t wireType);

} // namespace platform::protobuf
