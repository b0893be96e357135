/*
 * Turns a Value tree into bplist00 bytes in two passes. The first walks the tree, gives each
 * object a number and records the child numbers of containers, with equal strings and scalars
 * sharing one number through a hash table. The second encodes the objects in number order, noting
 * where each begins, then appends the offset table and the trailer. The passes are separate
 * because the width of a reference depends on the final object count. The numbered objects point
 * into the caller's tree, which must stay alive and unchanged until the write returns.
 */
#include <deque>
#include <string_view>
#include <vector>

#include "platform/foundation/BinaryPropertyListFormat.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

using namespace bplist;

// Scalars with the same encoding are written once and shared, as other writers do.
struct ScalarKey {
    char kind = 0; // 0 for containers, which are never shared
    // Holds a number as raw bits, so keys compare by encoding: 0.0 and -0.0 stay apart, and a NaN
    // equals another with the same bits.
    uint64_t bits = 0;
    std::string_view bytes; // a string's text, a data's bytes
    bool operator==(const ScalarKey&) const = default;
};

// Every step is reversible, so two different inputs never give the same result. The table picks a
// slot from the low bits alone, and this spreads the high bits down into them.
static uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Equal hashes do not prove equal keys. For -1 the sum is 110 ('n') plus 2^64-1, which wraps to
// 109, and for 4 it is 105 ('i') plus 4, also 109. That is why a look-up compares the whole key
// too.
static uint64_t hashOf(const ScalarKey& k) {
    return mix(std::hash<std::string_view>()(k.bytes) ^ mix(k.bits + uint64_t(k.kind)));
}

// One object of the output, in reference order.
struct Object {
    const Value* value = nullptr; // null for strings, which are written from key.bytes
    ScalarKey key;
    uint64_t utf16Units = 0; // 0 when the string is ASCII
    size_t firstRef = 0;     // a container's child references in refs_
};

// Open addressing over the objects already numbered: one probe is usually one cache line,
// where a node-based map costs several misses per look-up.
class ScalarTable {
public:
    // The reference of an equal scalar, or UINT64_MAX.
    uint64_t find(const ScalarKey& key, uint64_t hash, const std::vector<Object>& objects) const {
        // Before the first insert there is no slot to index, not even slot 0.
        if (slots_.empty())
            return UINT64_MAX;
        // Ends without a bound on i because at least half the slots are kept empty.
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.ref == kEmpty)
                return UINT64_MAX;
            // The stored hash is compared first, so that most mismatches are settled without
            // loading the object.
            if (s.hash == hash && objects[s.ref].key == key)
                return s.ref;
        }
    }

    // Does not look for an equal entry, so call it only after find has failed.
    void insert(uint64_t hash, uint64_t ref) {
        // Keeps the table at most half full: 1024 slots take 512 entries, and the 513th doubles
        // them first.
        if (2 * (used_ + 1) > slots_.size())
            grow();
        place(hash, ref);
        ++used_;
    }

private:
    static constexpr uint64_t kEmpty = UINT64_MAX;
    struct Slot {
        uint64_t hash = 0;
        uint64_t ref = kEmpty;
    };

    // Needs a free slot to stop at. The growth check belongs to insert, since grow calls this as
    // well.
    void place(uint64_t hash, uint64_t ref) {
        size_t i = hash & mask_;
        while (slots_[i].ref != kEmpty)
            i = (i + 1) & mask_;
        slots_[i] = {hash, ref};
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        // The size stays a power of two, which mask_ needs to stand in for a modulo.
        slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
        mask_ = slots_.size() - 1;
        // The mask has changed, so each entry may belong elsewhere. The stored hash is enough to
        // place it again, and used_ stays as it was.
        for (const Slot& s : old)
            if (s.ref != kEmpty)
                place(s.hash, s.ref);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

// Good for one write: the object list and the output are not reset afterwards.
class BinaryWriter {
public:
    Result<Data> write(const Value& top);

private:
    // Each flatten method sets ref to the number of the value, or returns false with error_ set.
    bool flatten(const Value& v, uint64_t& ref);
    bool flattenArray(const Value& v, uint64_t& ref);
    bool flattenDict(const Value& v, uint64_t& ref);
    bool flattenString(std::string_view s, uint64_t& ref);
    bool flattenScalar(const Value& v, uint64_t& ref);
    uint64_t add(const Object& o) {
        objects_.push_back(o);
        return objects_.size() - 1;
    }
    bool addUnique(const Object& o, uint64_t& ref);

    void writeObject(const Object& o);
    void writeString(const Object& o);
    void writeUnsigned(uint64_t v);
    void writeCount(uint8_t kind, uint64_t count);
    void writeRefs(size_t first, size_t count);
    void put(uint8_t b) { out_.push_back(b); }
    void putBigEndian(uint64_t v, size_t width);
    void putBytes(const void* p, size_t n);

    bool fail(std::string what) {
        error_ = std::move(what);
        return false;
    }

    // An object's index here is its reference number in the file.
    std::vector<Object> objects_;
    // The child numbers of all containers, one unbroken run for each, starting at its firstRef.
    std::vector<uint64_t> refs_;
    ScalarTable unique_;
    // A deque does not move its elements when it grows at the end. In a vector, a short string's
    // inline characters would move and leave the keys' views dangling.
    std::deque<std::string> uuidTexts_; // stable storage the keys point into
    Data out_;
    size_t refSize_ = 1;
    std::string error_;
};

} // namespace

// Checks strict UTF-8 and counts the UTF-16 units it needs; units stay 0 for pure ASCII.
static bool measureUtf8(std::string_view s, uint64_t& units) {
    units = 0;
    bool ascii = true;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        uint8_t c = p[i];
        if (c < 0x80) {
            ++units;
            ++i;
            continue;
        }
        ascii = false;
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // Stray continuation bytes, 0x80 to 0xBF, were given length 2 above and are refused here.
        // So are 0xC0 and 0xC1, which could only start an overlong pair, so the overlong test
        // below needs only lengths 3 and 4.
        if (c < 0xC2 || c > 0xF4 || i + len > n)
            return false;
        // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        uint32_t cp = c & (0x3F >> (len - 1));
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        units += cp >= 0x10000 ? 2 : 1;
        i += len;
    }
    if (ascii)
        units = 0;
    return true;
}

// Numbers a scalar, or finds the equal one numbered before; true when it was new.
bool BinaryWriter::addUnique(const Object& o, uint64_t& ref) {
    uint64_t hash = hashOf(o.key);
    ref = unique_.find(o.key, hash, objects_);
    if (ref != UINT64_MAX)
        return false;
    ref = add(o);
    unique_.insert(hash, ref);
    return true;
}

bool BinaryWriter::flatten(const Value& v, uint64_t& ref) {
    switch (v.type()) {
    case Value::Type::Array: return flattenArray(v, ref);
    case Value::Type::Dictionary: return flattenDict(v, ref);
    case Value::Type::String: return flattenString(v.asString(), ref);
    // A UUID is written as its text, and so shares an object with an equal string.
    case Value::Type::Uuid:
        uuidTexts_.push_back(v.asUuid().string());
        return flattenString(uuidTexts_.back(), ref);
    case Value::Type::Fd: return fail("a file descriptor cannot be written");
    default: return flattenScalar(v, ref);
    }
}

// A container comes before its children, its child references filled in as they are
// numbered, so the top object is object 0.
bool BinaryWriter::flattenArray(const Value& v, uint64_t& ref) {
    const Array& array = v.asArray();
    size_t first = refs_.size();
    // The whole run is claimed before any child is visited, because nested containers append runs
    // of their own. For [[1], 2] the outer array is object 0 with slots 0 and 1, the inner one is
    // object 1 with slot 2, and refs_ ends as 1, 3, 2.
    refs_.resize(first + array.size());
    ref = add({&v, {}, 0, first});
    for (size_t i = 0; i < array.size(); ++i) {
        uint64_t child;
        if (!flatten(array[i], child))
            return false;
        // Stored by index, as the call above may have reallocated refs_.
        refs_[first + i] = child;
    }
    return true;
}

// All keys first, then all values: the order the references are written in.
bool BinaryWriter::flattenDict(const Value& v, uint64_t& ref) {
    const Dictionary& dict = v.asDictionary();
    size_t n = dict.size();
    size_t first = refs_.size();
    refs_.resize(first + 2 * n);
    ref = add({&v, {}, 0, first});
    // Runs on through both loops, so the key in slot j has its value in slot n + j. Both loops
    // must therefore visit the entries in the same order.
    size_t i = 0;
    for (const auto& entry : dict) {
        uint64_t child;
        if (!flattenString(entry.first, child))
            return false;
        refs_[first + i++] = child;
    }
    for (const auto& entry : dict) {
        uint64_t child;
        if (!flatten(entry.second, child))
            return false;
        refs_[first + i++] = child;
    }
    return true;
}

bool BinaryWriter::flattenString(std::string_view s, uint64_t& ref) {
    if (!addUnique({nullptr, {'s', 0, s}, 0, 0}, ref))
        return true;
    // Checked once per distinct string; the object was just added.
    if (!measureUtf8(s, objects_.back().utf16Units))
        return fail("string is not valid UTF-8");
    return true;
}

static uint64_t doubleBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

static ScalarKey scalarKey(const Value& v) {
    switch (v.type()) {
    case Value::Type::Bool: return {'b', v.asBool(), {}};
    // The sign is part of the kind because -1 and the unsigned 2^64-1 have the same bits but are
    // written in different forms.
    case Value::Type::Int:
        // A non-negative int64 and the same uint64 are written alike.
        return {v.asInt() < 0 ? 'n' : 'i', uint64_t(v.asInt()), {}};
    case Value::Type::UInt: return {'i', v.asUInt(), {}};
    case Value::Type::Double: return {'r', doubleBits(v.asDouble()), {}};
    case Value::Type::Date: return {'t', doubleBits(v.asDate().secondsSinceReference()), {}};
    case Value::Type::Data: {
        const Data& d = v.asData();
        return {'d', 0, {reinterpret_cast<const char*>(d.data()), d.size()}};
    }
    // Null ends up here. Its kind is the character '0', not the zero that containers carry.
    default: return {'0', 0, {}};
    }
}

bool BinaryWriter::flattenScalar(const Value& v, uint64_t& ref) {
    // Whether the scalar was new does not matter here, as ref is set either way.
    addUnique({&v, scalarKey(v), 0, 0}, ref);
    return true;
}

// After the swap the lowest bytes of v come last in memory, so the final width bytes are the ones
// to write: 0x0102 at width 2 gives 01 02. Higher bytes are dropped, so the width must be enough
// for the value.
void BinaryWriter::putBigEndian(uint64_t v, size_t width) {
    uint64_t be = __builtin_bswap64(v);
    putBytes(reinterpret_cast<const uint8_t*>(&be) + 8 - width, width);
}

// The source must not lie in out_, which the resize may move.
void BinaryWriter::putBytes(const void* p, size_t n) {
    size_t at = out_.size();
    out_.resize(at + n);
    if (n)
        std::memcpy(out_.data() + at, p, n);
}

static uint8_t widthLog(size_t width) {
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

void BinaryWriter::writeUnsigned(uint64_t v) {
    // The 8-byte form is read back as signed, so a larger value would return as a negative one.
    if (v > uint64_t(INT64_MAX)) {
        // Past int64 only the 16-byte form holds it.
        put(kInt128Marker);
        putBigEndian(0, 8);
        putBigEndian(v, 8);
        return;
    }
    // The shorter forms are unsigned: 200 is written as 10 C8, and 300 as 11 01 2C.
    size_t width = byteWidth(v);
    put(uint8_t(kInt | widthLog(width)));
    putBigEndian(v, width);
}

void BinaryWriter::writeCount(uint8_t kind, uint64_t count) {
    // A count of 14 still fits in the marker, while 15 is the flag itself and needs the long form.
    // An array of 20 starts AF 10 14.
    if (count < kCountFollows) {
        put(uint8_t(kind | count));
        return;
    }
    put(uint8_t(kind | kCountFollows));
    writeUnsigned(count);
}

void BinaryWriter::writeRefs(size_t first, size_t count) {
    for (size_t i = 0; i < count; ++i)
        putBigEndian(refs_[first + i], refSize_);
}

void BinaryWriter::writeString(const Object& o) {
    if (o.utf16Units == 0) {
        writeCount(kAsciiString, o.key.bytes.size());
        putBytes(o.key.bytes.data(), o.key.bytes.size());
        return;
    }
    // The count is in UTF-16 units, not bytes: a lone U+00E9 takes two bytes of UTF-8 but is
    // written as 61 00 E9.
    writeCount(kUtf16String, o.utf16Units);
    const auto* p = reinterpret_cast<const uint8_t*>(o.key.bytes.data());
    size_t n = o.key.bytes.size();
    // The text was checked when it was numbered.
    for (size_t i = 0; i < n;) {
        uint8_t c = p[i];
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
        for (size_t k = 1; k < len; ++k)
            cp = cp << 6 | (p[i + k] & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose top bits give D83D and whose low ten bits give DE00.
            cp -= 0x10000;
            putBigEndian(0xD800 + (cp >> 10), 2);
            putBigEndian(0xDC00 + (cp & 0x3FF), 2);
            continue;
        }
        putBigEndian(cp, 2);
    }
}

void BinaryWriter::writeObject(const Object& o) {
    if (!o.value)
        return writeString(o);
    const Value& v = *o.value;
    switch (v.type()) {
    case Value::Type::Null: put(kNull); return;
    case Value::Type::Bool: put(v.asBool() ? kTrue : kFalse); return;
    case Value::Type::Int:
        if (v.asInt() < 0) {
            put(kInt64Marker);
            putBigEndian(uint64_t(v.asInt()), 8);
            return;
        }
        // A signed and an unsigned value that share an object take the same path here, so it does
        // not matter which was numbered first.
        return writeUnsigned(uint64_t(v.asInt()));
    case Value::Type::UInt: return writeUnsigned(v.asUInt());
    case Value::Type::Double:
        put(kFloat64Marker);
        putBigEndian(doubleBits(v.asDouble()), 8);
        return;
    case Value::Type::Date:
        put(kDateMarker);
        putBigEndian(doubleBits(v.asDate().secondsSinceReference()), 8);
        return;
    case Value::Type::Data:
        writeCount(kData, v.asData().size());
        putBytes(v.asData().data(), v.asData().size());
        return;
    case Value::Type::Array:
        writeCount(kArray, v.asArray().size());
        return writeRefs(o.firstRef, v.asArray().size());
    case Value::Type::Dictionary:
        writeCount(kDict, v.asDictionary().size());
        return writeRefs(o.firstRef, 2 * v.asDictionary().size());
    default: return; // strings, UUIDs and descriptors never get here
    }
}

Result<Data> BinaryWriter::write(const Value& top) {
    uint64_t topRef;
    if (!flatten(top, topRef))
        return Error::withDescription(kPropertyListErrorDomain, kWriteInvalidCode,
                                      "binary property list: " + error_);
    // Numbering is done, so the table's memory is released before the output grows.
    unique_ = {};
    // Must be set before any container is written. It is sized by the count, not the highest
    // number, so 255 objects get 1-byte references and 256 get 2-byte ones.
    refSize_ = byteWidth(objects_.size());
    putBytes(kMagic, kMagicSize);
    std::vector<uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const Object& o : objects_) {
        offsets.push_back(out_.size());
        writeObject(o);
    }
    uint64_t tableOffset = out_.size();
    // Every object starts before the table, so a width that holds the table's offset holds theirs
    // too.
    size_t offsetSize = byteWidth(tableOffset);
    out_.reserve(out_.size() + offsets.size() * offsetSize + kTrailerSize);
    for (uint64_t offset : offsets)
        putBigEndian(offset, offsetSize);
    // These 6 bytes, the two width bytes and three 8-byte fields make up the 32 of kTrailerSize.
    putBigEndian(0, 6); // unused, then the sort version
    put(uint8_t(offsetSize));
    put(uint8_t(refSize_));
    putBigEndian(objects_.size(), 8);
    putBigEndian(topRef, 8);
    putBigEndian(tableOffset, 8);
    // A member is not moved from on return unless asked, and would be copied.
    return std::move(out_);
}

Result<Data> writeBinaryPropertyList(const Value& value) {
    return BinaryWriter().write(value);
}

} // namespace platform
