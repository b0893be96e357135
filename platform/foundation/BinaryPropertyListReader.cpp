#include <algorithm>
#include <array>
#include <cassert>
#include <memory>
#include <cstdio>
#include <vector>

#include "platform/foundation/BinaryPropertyListFormat.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf8.h"

namespace platform {

namespace {

using namespace bplist;

// A shared object is decoded again at every reference, so a tiny file of arrays that
// reference one another twice over would expand exponentially. What decoding allocates is
// charged against a budget that scales with the input.
constexpr uint64_t kMinDecodeBudget = uint64_t(64) << 20;
constexpr uint64_t kDecodeBudgetPerInputByte = 64;
// A dictionary entry: the key and the value, with room for a long key's text.
constexpr uint64_t kEntryCost = sizeof(Dictionary::value_type) + 32;

// An offset or a reference, big-endian in its first 8 - shift/8 bytes, read as one 8-byte load
// with no branch on the width. Both lie at least 8 bytes before the end of the file (the offset
// table, then the trailer, follow them), so the load stays within it.
static uint64_t readWidth(const uint8_t* p, unsigned shift) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v) >> shift;
}

class BinaryReader {
public:
    BinaryReader(std::span<const uint8_t> bytes, const PropertyListLimits& limits)
        : p_(bytes.data()), size_(bytes.size()), limits_(limits) {
        uint64_t perByte = size_ > UINT64_MAX / kDecodeBudgetPerInputByte
                               ? UINT64_MAX
                               : size_ * kDecodeBudgetPerInputByte;
        budget_ = std::max(kMinDecodeBudget, perByte);
    }

    Result<Value> read();

private:
    bool readTrailer();
    // The hot checks are inline; their failures build messages out of line.
    bool objectAt(uint64_t ref, size_t& pos) {
        if (ref >= numObjects_)
            return badReference(ref);
        uint64_t offset = readWidth(p_ + tableOffset_ + ref * offsetSize_, offsetShift_);
        if (offset < kMagicSize || offset >= tableOffset_)
            return badOffset(ref);
        pos = size_t(offset);
        return true;
    }
    bool need(size_t at, uint64_t n) {
        return (at <= tableOffset_ && n <= tableOffset_ - at) || pastObjectData(at);
    }
    bool countObject() { return ++objects_ <= limits_.maxObjects || fail("too many objects"); }
    bool charge(uint64_t bytes) {
        if (bytes > budget_)
            return fail("decoded value too large");
        budget_ -= bytes;
        return true;
    }
    [[gnu::cold]] bool badReference(uint64_t ref);
    [[gnu::cold]] bool badOffset(uint64_t ref);
    [[gnu::cold]] bool pastObjectData(size_t at);
    bool decode(uint64_t ref, Value& out, size_t depth);
    bool addEntryWithKey(uint64_t ref, Dictionary::Entries& entries);
    bool decodeString(uint8_t marker, size_t at, std::string& out);
    bool decodeAscii(size_t at, uint64_t count, std::string& out);
    bool decodeUtf16(size_t at, uint64_t count, std::string& out);
    // Each kind out of decode, which jumps to it: the frame one needs is not set up for all.
    [[gnu::noinline]] bool decodeSimple(uint8_t marker, Value& out);
    [[gnu::noinline]] bool decodeInt(uint8_t marker, size_t at, Value& out);
    [[gnu::noinline]] bool decodeReal(uint8_t marker, size_t at, Value& out);
    [[gnu::noinline]] bool decodeDate(uint8_t marker, size_t at, Value& out);
    [[gnu::noinline]] bool decodeData(uint8_t marker, size_t at, Value& out);
    [[gnu::noinline]] bool decodeUid(uint8_t marker, size_t at, Value& out);
    [[gnu::noinline]] bool decodeStringValue(uint8_t marker, size_t at, Value& out);
    [[gnu::noinline]] bool decodeArray(uint64_t ref, uint8_t marker, size_t at, Value& out,
                                       size_t depth);
    [[gnu::noinline]] bool decodeDict(uint64_t ref, uint8_t marker, size_t at, Value& out,
                                      size_t depth);
    // Most counts fit in the marker; a longer one follows as an int object, mostly of one byte
    // (strings and data of 15 to 255 bytes).
    bool readCount(uint8_t marker, size_t& at, uint64_t& count) {
        if ((marker & 0x0F) != kCountFollows) {
            count = marker & 0x0F;
            return true;
        }
        if (at + 2 <= tableOffset_ && p_[at] == kInt) {
            count = p_[at + 1];
            at += 2;
            return true;
        }
        return readCountObject(at, count);
    }
    bool readCountObject(size_t& at, uint64_t& count);
    bool enter(uint64_t ref, size_t depth);
    uint64_t refAt(size_t at, uint64_t index) const {
        return readWidth(p_ + at + index * refSize_, refShift_);
    }
    // The messages are built out of line, so that the hot paths hold no string of their own.
    [[gnu::cold, gnu::noinline]] bool fail(const char* what);
    [[gnu::cold, gnu::noinline]] bool fail(const char* what, uint64_t number, const char* after = "");
    [[gnu::cold, gnu::noinline]] bool failAtMarker(const char* what, uint8_t marker);
    bool keepFirstError(std::string what);

    const uint8_t* p_;
    size_t size_;
    PropertyListLimits limits_;
    size_t offsetSize_ = 0;
    size_t refSize_ = 0;
    unsigned offsetShift_ = 0; // what readWidth drops of its 8 bytes
    unsigned refShift_ = 0;
    uint64_t numObjects_ = 0;
    uint64_t topObject_ = 0;
    // Objects lie in [kMagicSize, tableOffset_); the offset table follows them.
    uint64_t tableOffset_ = 0;
    // Containers on the path from the top object: a reference back to one is a cycle.
    std::vector<bool> onPath_;
    uint64_t budget_ = 0;
    uint64_t objects_ = 0;
    // Writers store each distinct key once and every dictionary refers to it, so the short
    // keys decoded last are kept by reference: only those that fit in the string itself, so
    // that a hit never allocates. Their bytes sit in a block of fixed length, which a hit
    // copies without a call and then cuts to the key's.
    static constexpr size_t kCachedKeyBytes = 15;
    struct CachedKey {
        uint64_t ref = UINT64_MAX;
        size_t size = 0;
        char bytes[kCachedKeyBytes] = {};
    };
    static constexpr size_t kKeyCacheSize = 64;
    std::array<CachedKey, kKeyCacheSize> keys_;
    std::string scratch_;
    std::string error_;
};

} // namespace

// Every value is decoded into a fresh null slot (an array element, a dictionary entry, the
// top), and null needs no destruction, so the value is built in its place instead of being
// built aside and moved in.
template <class T>
static void fill(Value& out, T&& value) {
    assert(out.isNull());
    std::construct_at(&out, std::forward<T>(value));
}

static std::string hexByte(uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", b);
    return buf;
}

bool BinaryReader::keepFirstError(std::string what) {
    if (error_.empty())
        error_ = std::move(what);
    return false;
}

bool BinaryReader::fail(const char* what) {
    return keepFirstError(what);
}

bool BinaryReader::fail(const char* what, uint64_t number, const char* after) {
    return keepFirstError(what + std::to_string(number) + after);
}

bool BinaryReader::failAtMarker(const char* what, uint8_t marker) {
    return keepFirstError(what + hexByte(marker));
}

Result<Value> BinaryReader::read() {
    Value top;
    if (!readTrailer() || !charge(sizeof(Value)) || !decode(topObject_, top, 0))
        return Error::withDescription(kPropertyListErrorDomain, kReadCorruptCode,
                                      "binary property list: " + error_);
    return top;
}

bool BinaryReader::readTrailer() {
    if (size_ < kMagicSize || std::memcmp(p_, kMagic, kMagicSize) != 0)
        return fail("no bplist00 header");
    if (size_ < kMagicSize + kTrailerSize)
        return fail("truncated trailer");
    const uint8_t* t = p_ + size_ - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    numObjects_ = readBigEndian(t + 8, 8);
    topObject_ = readBigEndian(t + 16, 8);
    tableOffset_ = readBigEndian(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8)
        return fail("bad offset size ", offsetSize_);
    if (refSize_ < 1 || refSize_ > 8)
        return fail("bad object reference size ", refSize_);
    if (numObjects_ == 0)
        return fail("no objects");
    if (numObjects_ > limits_.maxObjects)
        return fail("too many objects (", numObjects_, ")");
    if (topObject_ >= numObjects_)
        return fail("top object out of range");
    uint64_t tableEnd = size_ - kTrailerSize;
    if (tableOffset_ <= kMagicSize || tableOffset_ > tableEnd)
        return fail("offset table out of range");
    // Division, not multiplication: a huge object count must not wrap around.
    if (numObjects_ > (tableEnd - tableOffset_) / offsetSize_)
        return fail("offset table runs past the trailer");
    offsetShift_ = unsigned(64 - 8 * offsetSize_);
    refShift_ = unsigned(64 - 8 * refSize_);
    onPath_.assign(numObjects_, false);
    return true;
}

bool BinaryReader::pastObjectData(size_t at) {
    return fail("object at ", at, " runs past the object data");
}

bool BinaryReader::badReference(uint64_t ref) {
    return fail("object reference ", ref, " out of range");
}

bool BinaryReader::badOffset(uint64_t ref) {
    return fail("offset of object ", ref, " out of range");
}

bool BinaryReader::enter(uint64_t ref, size_t depth) {
    if (depth >= limits_.maxDepth)
        return fail("nested deeper than ", limits_.maxDepth);
    if (onPath_[ref])
        return fail("object ", ref, " contains itself");
    onPath_[ref] = true;
    return true;
}

bool BinaryReader::decode(uint64_t ref, Value& out, size_t depth) {
    size_t pos = 0;
    if (!countObject() || !objectAt(ref, pos))
        return false;
    uint8_t marker = p_[pos];
    size_t at = pos + 1;
    switch (marker & 0xF0) {
    case kSimple: return decodeSimple(marker, out);
    case kInt: return decodeInt(marker, at, out);
    case kReal: return decodeReal(marker, at, out);
    case kDate: return decodeDate(marker, at, out);
    case kData: return decodeData(marker, at, out);
    case kUid: return decodeUid(marker, at, out);
    case kAsciiString:
    case kUtf16String: return decodeStringValue(marker, at, out);
    case kArray:
    case kSet: return decodeArray(ref, marker, at, out, depth);
    case kDict: return decodeDict(ref, marker, at, out, depth);
    default: return failAtMarker("unknown object marker ", marker);
    }
}

bool BinaryReader::decodeSimple(uint8_t marker, Value& out) {
    switch (marker) {
    case kNull: return true; // out is null already
    case kFalse: fill(out, false); return true;
    case kTrue: fill(out, true); return true;
    default: return failAtMarker("unknown object marker ", marker);
    }
}

bool BinaryReader::decodeInt(uint8_t marker, size_t at, Value& out) {
    size_t widthLog = marker & 0x0F;
    if (widthLog <= 3) {
        size_t n = size_t(1) << widthLog;
        if (!need(at, n))
            return false;
        uint64_t v = readBigEndian(p_ + at, n);
        // Only the 8-byte form is signed; the shorter ones are unsigned.
        fill(out, int64_t(v));
        return true;
    }
    if (marker != kInt128Marker)
        return failAtMarker("bad integer width in marker ", marker);
    if (!need(at, 16))
        return false;
    // Written only for values from 2^63 to 2^64-1; negatives and wider values don't fit.
    if (readBigEndian(p_ + at, 8) != 0)
        return fail("16-byte integer out of range");
    uint64_t v = readBigEndian(p_ + at + 8, 8);
    fill(out, v > uint64_t(INT64_MAX) ? Value(v) : Value(int64_t(v)));
    return true;
}

bool BinaryReader::decodeReal(uint8_t marker, size_t at, Value& out) {
    if (marker == kFloat32Marker) {
        if (!need(at, 4))
            return false;
        uint32_t bits = uint32_t(readBigEndian(p_ + at, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        fill(out, double(f));
        return true;
    }
    if (marker != kFloat64Marker)
        return failAtMarker("bad real width in marker ", marker);
    if (!need(at, 8))
        return false;
    uint64_t bits = readBigEndian(p_ + at, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    fill(out, d);
    return true;
}

bool BinaryReader::decodeDate(uint8_t marker, size_t at, Value& out) {
    if (marker != kDateMarker)
        return failAtMarker("bad date marker ", marker);
    if (!need(at, 8))
        return false;
    uint64_t bits = readBigEndian(p_ + at, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    fill(out, Date(d));
    return true;
}

bool BinaryReader::decodeData(uint8_t marker, size_t at, Value& out) {
    uint64_t count;
    if (!readCount(marker, at, count) || !need(at, count) || !charge(count))
        return false;
    fill(out, Data(p_ + at, p_ + at + count));
    return true;
}

// Keyed archives' object references; nothing here needs them as more than a number.
bool BinaryReader::decodeUid(uint8_t marker, size_t at, Value& out) {
    size_t n = size_t(marker & 0x0F) + 1;
    if (n > 8)
        return fail("UID wider than 8 bytes");
    if (!need(at, n))
        return false;
    fill(out, readBigEndian(p_ + at, n));
    return true;
}

// Decoded into the value's own string: a value takes a string by value, and moving a short one
// in copies its bytes a second time. Value gives no mutable access to it, but out is not const.
bool BinaryReader::decodeStringValue(uint8_t marker, size_t at, Value& out) {
    fill(out, std::string());
    return decodeString(marker, at, *const_cast<std::string*>(out.getIf<std::string>()));
}

bool BinaryReader::decodeString(uint8_t marker, size_t at, std::string& out) {
    uint64_t count;
    if (!readCount(marker, at, count))
        return false;
    if ((marker & 0xF0) == kAsciiString)
        return decodeAscii(at, count, out);
    return decodeUtf16(at, count, out);
}

static void appendLatin1(const uint8_t* p, size_t n, std::string& out) {
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80) {
            out += char(p[i]);
            continue;
        }
        out += char(0xC0 | p[i] >> 6);
        out += char(0x80 | (p[i] & 0x3F));
    }
}

// Writers use this form only for ASCII. Other bytes are taken as Latin-1, so the result is
// always valid UTF-8 and nothing is lost.
bool BinaryReader::decodeAscii(size_t at, uint64_t count, std::string& out) {
    if (!need(at, count) || !charge(count))
        return false;
    const uint8_t* s = p_ + at;
    if (isAscii(s, count)) {
        // reserve sizes the buffer as assign would, twice the inline one at least, without
        // assign's general path; exact sizes spread these blocks over more malloc size
        // classes and made freeing a large value slower.
        out.reserve(count);
        out.append(reinterpret_cast<const char*>(s), count);
        return true;
    }
    if (!charge(count))
        return false;
    appendLatin1(s, count, out);
    return true;
}

static char* putUtf8(uint32_t cp, char* o) {
    if (cp < 0x80) {
        *o++ = char(cp);
    } else if (cp < 0x800) {
        *o++ = char(0xC0 | cp >> 6);
        *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = char(0xE0 | cp >> 12);
        *o++ = char(0x80 | (cp >> 6 & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = char(0xF0 | cp >> 18);
        *o++ = char(0x80 | (cp >> 12 & 0x3F));
        *o++ = char(0x80 | (cp >> 6 & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    }
    return o;
}

bool BinaryReader::decodeUtf16(size_t at, uint64_t count, std::string& out) {
    if (count > (tableOffset_ - at) / 2)
        return fail("string at ", at, " runs past the object data");
    // Each unit becomes at most three bytes (a surrogate pair, two units, becomes four).
    if (!charge(3 * count))
        return false;
    const uint8_t* s = p_ + at;
    // Decoded aside, so the string gets its exact size (inline when short), not 3 bytes a unit.
    scratch_.resize(3 * count);
    char* o = scratch_.data();
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = uint32_t(s[2 * i]) << 8 | s[2 * i + 1];
        if (u >= 0xDC00 && u < 0xE000)
            return fail("unpaired low surrogate in string");
        if (u >= 0xD800 && u < 0xDC00) {
            uint32_t lo = i + 1 < count ? uint32_t(s[2 * i + 2]) << 8 | s[2 * i + 3] : 0;
            if (lo < 0xDC00 || lo >= 0xE000)
                return fail("unpaired high surrogate in string");
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        }
        o = putUtf8(u, o);
    }
    out.assign(scratch_.data(), size_t(o - scratch_.data()));
    return true;
}

// The count in the int object after a marker; `at` moves past that int and stays within the
// object data, which the callers' divisions rely on.
bool BinaryReader::readCountObject(size_t& at, uint64_t& count) {
    if (!need(at, 1))
        return false;
    uint8_t intMarker = p_[at];
    if ((intMarker & 0xF0) != kInt || (intMarker & 0x0F) > 3)
        return failAtMarker("bad count marker ", intMarker);
    size_t n = size_t(1) << (intMarker & 0x0F);
    if (!need(at + 1, n))
        return false;
    count = readBigEndian(p_ + at + 1, n);
    at += 1 + n;
    return true;
}

bool BinaryReader::decodeArray(uint64_t ref, uint8_t marker, size_t at, Value& out,
                               size_t depth) {
    uint64_t count;
    if (!readCount(marker, at, count))
        return false;
    // The count is checked against the bytes left before anything is allocated.
    if (count > (tableOffset_ - at) / refSize_)
        return fail("array count ", count, " exceeds the data");
    if (!enter(ref, depth) || !charge(count * sizeof(Value)))
        return false;
    Array array;
    array.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        array.emplace_back();
        if (!decode(refAt(at, i), array.back(), depth + 1))
            return false;
    }
    onPath_[ref] = false;
    fill(out, std::move(array));
    return true;
}

// Adds an entry with the key and a null value, the key built in place from the cache of short
// keys when it is there.
bool BinaryReader::addEntryWithKey(uint64_t ref, Dictionary::Entries& entries) {
    if (!countObject())
        return false;
    CachedKey& cached = keys_[ref % kKeyCacheSize];
    if (cached.ref == ref) {
        auto& entry = entries.emplace_back(std::piecewise_construct,
                                           std::forward_as_tuple(cached.bytes, kCachedKeyBytes),
                                           std::forward_as_tuple());
        entry.first.resize(cached.size);
        return true;
    }
    size_t pos = 0;
    if (!objectAt(ref, pos))
        return false;
    uint8_t kind = p_[pos] & 0xF0;
    if (kind != kAsciiString && kind != kUtf16String)
        return fail("dictionary key (object ", ref, ") is not a string");
    std::string text;
    if (!decodeString(p_[pos], pos + 1, text))
        return false;
    if (text.size() <= kCachedKeyBytes) {
        cached.ref = ref;
        cached.size = text.size();
        std::memcpy(cached.bytes, text.data(), text.size());
    }
    entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(text)),
                         std::forward_as_tuple());
    return true;
}

bool BinaryReader::decodeDict(uint64_t ref, uint8_t marker, size_t at, Value& out,
                              size_t depth) {
    uint64_t count;
    if (!readCount(marker, at, count))
        return false;
    if (count > (tableOffset_ - at) / refSize_ / 2)
        return fail("dictionary count ", count, " exceeds the data");
    if (!enter(ref, depth) || !charge(count * kEntryCost))
        return false;
    Dictionary::Entries entries;
    entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        if (!addEntryWithKey(refAt(at, i), entries) ||
            !decode(refAt(at, count + i), entries.back().second, depth + 1))
            return false;
    }
    onPath_[ref] = false;
    // Writers sort the keys, so this is one check; a repeated key keeps the last.
    fill(out, Dictionary::fromUnsortedKeepingLast(std::move(entries)));
    return true;
}

Result<Value> readBinaryPropertyList(std::span<const uint8_t> bytes,
                                     const PropertyListLimits& limits) {
    return BinaryReader(bytes, limits).read();
}

} // namespace platform
