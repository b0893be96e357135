/*
 * Decodes varints, fixed-width integers and length-delimited values from a bounded window of
 * bytes. Position never passes the window's length, which is what keeps each "length minus
 * position" from wrapping. A primitive that runs out of bytes moves to the bound and sets the
 * error flag, which nothing here clears, so loops on hasMoreData stop. Nested values narrow the
 * window through a mark and must restore it in reverse order.
 */
#include "platform/protobuf/PBDataReader.h"

#include "platform/foundation/Utf8.h"

#include <cstring>

namespace platform::protobuf {

// Each byte carries 7 bits, so 64 bits need ten bytes: nine hold just 63.
static constexpr size_t kMaxVarintBytes = 10;

PBDataReader::PBDataReader(std::span<const uint8_t> bytes)
    : bytes_(bytes.data()), length_(bytes.size()) {}

PBDataReader PBDataReader::initWithData(platform::Data data) {
    // Starts on an empty view; the pointer is taken only once the data sits in owned_, the buffer
    // that lives as long as the reader.
    PBDataReader reader(std::span<const uint8_t>{});
    reader.owned_ = std::move(data);
    reader.bytes_ = reader.owned_.data();
    reader.length_ = reader.owned_.size();
    return reader;
}

// The moved vector keeps its buffer, so the view stays valid.
PBDataReader::PBDataReader(PBDataReader&& other) noexcept
    : owned_(std::move(other.owned_)), bytes_(other.bytes_), length_(other.length_),
      position_(other.position_), depth_(other.depth_), error_(other.error_) {}

uint64_t PBDataReader::readLongVarint() {
    const uint8_t* p = bytes_ + position_;
    const size_t available = length_ - position_;
    // With ten bytes left, no bound check is needed per byte. AC 02 gives 0x2c | 2 << 7 = 300 and
    // advances by two. The tenth byte is shifted by 63, so just its lowest bit survives.
    if (available >= kMaxVarintBytes) {
        uint64_t value = 0;
        for (size_t i = 0; i < kMaxVarintBytes; ++i) {
            value |= uint64_t(p[i] & 0x7f) << (7 * i);
            if (!(p[i] & 0x80)) {
                position_ += i + 1;
                return value;
            }
        }
        // Moving past the ten bytes guarantees progress; the error flag stays clear, so callers
        // see an ordinary 0.
        position_ += kMaxVarintBytes;
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < available; ++i) {
        value |= uint64_t(p[i] & 0x7f) << (7 * i);
        if (!(p[i] & 0x80)) {
            position_ += i + 1;
            return value;
        }
    }
    // Reached when every remaining byte continues, or none is left: the value was cut off by the
    // bound.
    position_ = length_;
    error_ = true;
    return 0;
}

uint32_t PBDataReader::readFixed32() {
    if (length_ - position_ < 4) {
        position_ = length_;
        error_ = true;
        return 0;
    }
    const uint8_t* p = bytes_ + position_;
    position_ += 4;
    // Least significant byte first: 78 56 34 12 reads 0x12345678. The casts keep the shifts
    // unsigned.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t PBDataReader::readFixed64() {
    if (length_ - position_ < 8) {
        position_ = length_;
        error_ = true;
        return 0;
    }
    const uint8_t* p = bytes_ + position_;
    position_ += 8;
    uint64_t value = 0;
    // Goes from the last byte down, so p[0] ends up lowest.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

bool PBDataReader::skip(uint64_t n) {
    // Compared with what remains, because position_ + n could wrap for a huge n. Past this test n
    // fits size_t.
    if (n > length_ - position_) {
        position_ = length_;
        error_ = true;
        return false;
    }
    position_ += size_t(n);
    return true;
}

bool PBReaderPlaceMark(PBDataReader& reader, PBDataReaderMark* mark) {
    // Tested before the length is read, so a refusal for depth leaves the position alone. Neither
    // this refusal nor a length past the bound sets the error flag: callers must heed the result.
    if (reader.depth_ >= kPBMaxDepth)
        return false;
    uint64_t n = reader.readVarint();
    if (reader.error_ || n > reader.length_ - reader.position_)
        return false;
    // With bound 20 and a length byte 3 at position 5, the position becomes 6, the new bound 9,
    // and the mark keeps 20.
    mark->length = reader.length_;
    reader.length_ = reader.position_ + size_t(n);
    ++reader.depth_;
    return true;
}

void PBReaderRecallMark(PBDataReader& reader, const PBDataReaderMark* mark) {
    // Must come before the bound is restored, while length_ still marks the window's end. An error
    // flagged inside the window remains set.
    reader.position_ = reader.length_;
    reader.length_ = mark->length;
    if (reader.depth_ > 0)
        --reader.depth_;
}

bool PBReaderReadVarIntBuf(const uint8_t* bytes, size_t count, uint64_t* value, size_t* consumed) {
    uint64_t v = 0;
    // An empty buffer gives limit 0: no byte is read, and the result is false with 0 consumed.
    const size_t limit = count < kMaxVarintBytes ? count : kMaxVarintBytes;
    for (size_t i = 0; i < limit; ++i) {
        v |= uint64_t(bytes[i] & 0x7f) << (7 * i);
        if (!(bytes[i] & 0x80)) {
            *value = v;
            *consumed = i + 1;
            return true;
        }
    }
    *value = 0;
    *consumed = limit;
    return false;
}

std::optional<std::span<const uint8_t>> PBReaderReadLongDataView(PBDataReader& reader) {
    uint64_t n = reader.readVarint();
    if (reader.hasError())
        return std::nullopt;
    // Taken after the length and before the skip, which both checks the bound and moves on. A
    // length of 0 gives an empty view, not null.
    const size_t start = reader.position();
    if (!reader.skip(n))
        return std::nullopt;
    return std::span(reader.bytes() + start, size_t(n));
}

std::optional<platform::Data> PBReaderReadData(PBDataReader& reader) {
    const auto bytes = PBReaderReadDataView(reader);
    if (!bytes)
        return std::nullopt;
    return platform::Data(bytes->begin(), bytes->end());
}

std::optional<std::string> PBReaderReadString(PBDataReader& reader) {
    const auto s = PBReaderReadStringView(reader);
    if (!s)
        return std::nullopt;
    return std::string(*s);
}

static bool readVarintAt(const uint8_t*& p, const uint8_t* end, uint64_t* value) {
    if (p < end && *p < 0x80) {
        *value = *p++;
        return true;
    }
    size_t consumed = 0;
    const bool read = PBReaderReadVarIntBuf(p, size_t(end - p), value, &consumed);
    // The pointer advances even when decoding fails, by the bytes examined.
    p += consumed;
    return read;
}

size_t PBReaderCountRun(const PBDataReader& reader, uint64_t key) {
    // Walks with its own pointer, leaving the reader where it is. For key 0A and the bytes 01 61
    // 0A 01 62 10 05 it counts two values, then stops at key 10.
    const uint8_t* p = reader.bytes() + reader.position();
    const uint8_t* const end = reader.bytes() + reader.length();
    size_t count = 0;
    for (;;) {
        uint64_t length = 0;
        // The length is checked before the pointer moves, so it can't pass the end. A value cut
        // short isn't counted, unless it is the first, where the result is still 1.
        if (!readVarintAt(p, end, &length) || length > uint64_t(end - p))
            return count ? count : 1;
        p += length;
        ++count;
        uint64_t next = 0;
        if (!readVarintAt(p, end, &next) || next != key)
            return count;
    }
}

static bool skipGroup(PBDataReader& reader, uint64_t field, size_t depth);

static bool skipValue(PBDataReader& reader, uint64_t field, uint8_t wireType, size_t depth) {
    switch (wireType) {
    case PBWireTypeVarint:
        reader.readVarint();
        return !reader.hasError();
    case PBWireTypeFixed64: return reader.skip(8);
    case PBWireTypeLengthDelimited: {
        uint64_t n = reader.readVarint();
        return !reader.hasError() && reader.skip(n);
    }
    // Only entering a group deepens the nesting; the other kinds don't recurse.
    case PBWireTypeStartGroup: return skipGroup(reader, field, depth + 1);
    case PBWireTypeFixed32: return reader.skip(4);
    default: return false;
    }
}

// Skips the values of a group up to the end-group key of the same field number.
static bool skipGroup(PBDataReader& reader, uint64_t field, size_t depth) {
    // Groups share one limit with the open windows, which bounds the recursion: at reader depth
    // 98, two nested groups pass and a third is refused.
    if (depth + reader.depth() > kPBMaxDepth)
        return false;
    while (reader.hasMoreData()) {
        uint64_t key = reader.readVarint();
        if (reader.hasError())
            return false;
        // The end key has to name the same field: a group opened by key 27 (field 3, type 3)
        // closes with key 28. Running out of bytes first is a failure.
        if ((key & 7) == PBWireTypeEndGroup)
            return (key >> 3) == field;
        if (!skipValue(reader, key >> 3, uint8_t(key & 7), depth))
            return false;
    }
    return false;
}

bool PBReaderSkipValueWithTag(PBDataReader& reader, uint64_t field, uint8_t wireType) {
    return skipValue(reader, field, wireType, 0);
}

// Rejects overlong forms, surrogates and code points past U+10FFFF.
bool PBIsValidUTF8(const uint8_t* s, size_t n) {
    if (platform::isAscii(s, n))
        return true;
    size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            uint64_t word;
            // Copied because s + i may be unaligned. The mask tests the top bit of all eight
            // bytes, so byte order is irrelevant.
            std::memcpy(&word, s + i, 8);
            if (!(word & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they
        // fall through to the rejection, as do stray continuation bytes.
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The bytes left include the lead byte, so there must be more than extra of them.
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = cp << 6 | (s[i + k] & 0x3f);
        }
        // E0 80 80 decodes to 0 and is overlong, ED A0 80 gives the surrogate D800, F4 90 80 80
        // gives 110000. Two-byte forms need no test, since a lead of C2 already starts at 80.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace platform::protobuf
