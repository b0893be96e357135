/*
 * Turns Values into the bytes and descriptor list of a frame, and back. Writer appends one tagged
 * value after another, recursing into containers, while Reader walks the same layout with a cursor
 * that never passes the end. Both count values, nesting depth and the memory the decoded form will
 * take, and these counts must stay in step, or a sender could build a message its peer refuses.
 * encodeFrame() puts a fixed header before the body and fills in the length and descriptor count
 * last; on the receiving side decodeHeader() and decodeBody() each take the payload that follows
 * the length prefix.
 */
#include "platform/tube/WireFormat.h"

#include "platform/foundation/Utf8.h"
#include "platform/tube/TubeError.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

namespace platform::tube::wire {

namespace {

// The byte that starts every value on the wire. Writer::value() and Reader::value() both switch on
// these numbers, so changing one breaks peers that still use the old number. A bool has no bytes
// after its tag: the tag is the value.
enum Tag : uint8_t {
    kNull = 0x00,
    kFalse = 0x01,
    kTrue = 0x02,
    kInt = 0x03,
    kUInt = 0x04,
    kDouble = 0x05,
    kString = 0x06,
    kData = 0x07,
    kDate = 0x08,
    kUuid = 0x09,
    kArray = 0x0A,
    kDictionary = 0x0B,
    kFd = 0x0C,
};

Error encodingError(const std::string& what) {
    return tubeError(TubeErrorCode::EncodingFailed, what);
}

Error malformed(const std::string& what) {
    return tubeError(TubeErrorCode::MalformedFrame, what);
}

// What a decoded value takes beyond its own slot, counted alike by writer and reader, so a
// message that is sent is never one its reader refuses.
constexpr size_t kAllocationOverhead = 16;
// The longest string that fits inside the std::string object. Where that is 15, a string of 15
// bytes costs nothing extra and one of 16 costs 16 + 1 + 16 = 33.
const size_t kInPlaceString = std::string().capacity();

// Nothing is allocated for zero bytes, so empty data and empty containers cost only their own
// slot.
size_t heapCost(size_t bytes) {
    return bytes == 0 ? 0 : bytes + kAllocationOverhead;
}
size_t stringCost(size_t length) {
    return length > kInPlaceString ? heapCost(length + 1) : 0;
}
// A container's slots are one allocation, so three elements cost three slots and a single
// overhead.
size_t slotsCost(size_t count, size_t slot) {
    return heapCost(count * slot);
}
constexpr size_t kEntrySlot = sizeof(Dictionary::value_type);

// Keys and strings are mostly ASCII, which a look at each byte's top bit shows, eight at a time.
bool validUtf8(std::string_view text) {
    // Gathers the bits of all bytes. One top bit set anywhere sends the whole text to the full
    // check, and the last one to seven bytes are added singly.
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        bits |= word;
    }
    for (; i < text.size(); ++i)
        bits |= uint8_t(text[i]);
    return (bits & 0x8080808080808080ull) == 0 || isValidUtf8(text);
}

std::string overBudget(size_t budget) {
    return "values taking more than " + std::to_string(budget) + " bytes";
}

class Writer {
public:
    // Writes at the end of `out`, which holds spare room meanwhile: finish() cuts it to what
    // was written.
    Writer(Data& out, std::vector<int>& fds) : out_(out), used_(out.size()), fds_(fds) {}

    Status value(const Value& v, size_t depth);
    Status body(const Value& v) { return value(v, 0); }
    Status body(const Dictionary& d);

    void u8(uint8_t b) {
        *room(1) = b;
        ++used_;
    }
    void u32(uint32_t v) { be(v, 4); }
    void u64(uint64_t v) { be(v, 8); }

private:
    // Room for n more bytes at the end of what was written; a message mostly fits the first.
    uint8_t* room(size_t n) {
        // Grows to at least 256 bytes or double the size, so many small writes cause few resizes.
        // The returned pointer holds only until the next call that may grow the buffer.
        if (out_.size() - used_ < n)
            out_.resize(std::max({size_t(256), out_.size() * 2, used_ + n}));
        return out_.data() + used_;
    }
    // Large data is copied once, not into room cleared first.
    void append(const uint8_t* b, size_t n) {
        if (n > kLargeAppend) {
            // The spare room is cut off first, so that insert places the data right after what was
            // written.
            out_.resize(used_);
            out_.insert(out_.end(), b, b + n);
        } else if (n > 0) {
            std::memcpy(room(n), b, n);
        }
        used_ += n;
    }
    static constexpr size_t kLargeAppend = 4096;
    // Writes the highest byte first: 300 in four bytes becomes 00 00 01 2C. Reader::be() reverses
    // this.
    void be(uint64_t v, int bytes) {
        uint8_t* p = room(size_t(bytes));
        for (int i = 0; i < bytes; ++i)
            p[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
        used_ += size_t(bytes);
    }
    Status bytes(const void* p, size_t n);
    Status string(std::string_view text);
    Status container(const Value& v, size_t depth);
    Status dictionary(const Dictionary& d, size_t depth);
    Status fd(const FileDescriptor& f);

public:
    // The decoded cost of what was written so far.
    size_t cost() const { return cost_; }
    // The bytes written, without the spare room.
    void finish() { out_.resize(used_); }

private:
    Data& out_;
    // Bytes really written; out_ may be longer until finish(), so out_.size() is no measure of the
    // message before then.
    size_t used_;
    std::vector<int>& fds_;
    // Maps a descriptor number to its place in fds_, so a descriptor used twice is listed once.
    std::map<int, uint32_t> fdIndex_;
    size_t values_ = 0;
    // Starts with the slot of the outermost value, which decodeValueWithin() takes off its budget.
    size_t cost_ = sizeof(Value);
};

Status Writer::bytes(const void* p, size_t n) {
    // Testing n alone first keeps the sum from wrapping and ensures that the length fits the u32
    // written next.
    if (n > kMaxPayloadBytes || used_ + n > kMaxPayloadBytes)
        return encodingError("message larger than " + std::to_string(kMaxPayloadBytes) + " bytes");
    u32(uint32_t(n));
    append(static_cast<const uint8_t*>(p), n);
    return {};
}

// The decoder refuses a string that is not UTF-8: the sender hears so, not its peer.
Status Writer::string(std::string_view text) {
    if (!validUtf8(text))
        return encodingError("string that is not UTF-8 in message");
    return bytes(text.data(), text.size());
}

Status Writer::fd(const FileDescriptor& f) {
    if (!f.valid())
        return encodingError("invalid file descriptor in message");
    // Descriptors 7, 9, 7 are listed as 7, 9 and written as indexes 0, 1, 0. Only numbers are
    // stored, so the caller must keep the descriptors open until the frame is sent.
    auto known = fdIndex_.find(f.get());
    if (known != fdIndex_.end()) {
        u32(known->second);
        return {};
    }
    if (fds_.size() >= kMaxFds)
        return encodingError("more than " + std::to_string(kMaxFds) + " file descriptors");
    uint32_t index = uint32_t(fds_.size());
    fds_.push_back(f.get());
    fdIndex_[f.get()] = index;
    u32(index);
    return {};
}

Status Writer::container(const Value& v, size_t depth) {
    // The outermost value has depth 0, so kMaxDepth containers may nest and the innermost may
    // still hold plain values. Reader::value() draws the same line.
    if (depth >= kMaxDepth)
        return encodingError("message nested deeper than " + std::to_string(kMaxDepth));
    if (v.isArray()) {
        u8(kArray);
        u32(uint32_t(v.asArray().size()));
        cost_ += slotsCost(v.asArray().size(), sizeof(Value));
        for (const Value& e : v.asArray())
            PLATFORM_TRY(value(e, depth + 1));
        return {};
    }
    return dictionary(v.asDictionary(), depth);
}

// A dictionary body, counted as the one value it is.
Status Writer::body(const Dictionary& d) {
    // Without this the writer's count would be one below the reader's, which counts the outer
    // dictionary as a value.
    ++values_;
    return dictionary(d, 0);
}

Status Writer::dictionary(const Dictionary& d, size_t depth) {
    u8(kDictionary);
    u32(uint32_t(d.size()));
    cost_ += slotsCost(d.size(), kEntrySlot);
    for (const auto& [key, e] : d) {
        cost_ += stringCost(key.size());
        PLATFORM_TRY(string(key));
        PLATFORM_TRY(value(e, depth + 1));
    }
    return {};
}

Status Writer::value(const Value& v, size_t depth) {
    if (++values_ > kMaxValues)
        return encodingError("message holds more than " + std::to_string(kMaxValues) + " values");
    // Numbers and other fixed-size values do not check the size themselves, so a long array of
    // them is stopped here, soon after it passes the limit.
    if (used_ > kMaxPayloadBytes)
        return encodingError("message larger than " + std::to_string(kMaxPayloadBytes) + " bytes");
    switch (v.type()) {
    case Value::Type::Null:
        u8(kNull);
        return {};
    case Value::Type::Bool:
        u8(v.asBool() ? kTrue : kFalse);
        return {};
    case Value::Type::Int:
        u8(kInt);
        u64(uint64_t(v.asInt()));
        return {};
    case Value::Type::UInt:
        u8(kUInt);
        u64(v.asUInt());
        return {};
    case Value::Type::Double:
        u8(kDouble);
        // The bits travel unchanged, so negative zero, infinities and NaN survive.
        u64(std::bit_cast<uint64_t>(v.asDouble()));
        return {};
    case Value::Type::String:
        u8(kString);
        cost_ += stringCost(v.asString().size());
        return string(v.asString());
    case Value::Type::Data:
        u8(kData);
        cost_ += heapCost(v.asData().size());
        return bytes(v.asData().data(), v.asData().size());
    case Value::Type::Date:
        u8(kDate);
        u64(std::bit_cast<uint64_t>(v.asDate().secondsSinceReference()));
        return {};
    case Value::Type::Uuid: {
        u8(kUuid);
        Uuid u = v.asUuid();
        const auto& b = u.bytes();
        append(b.data(), b.size());
        return {};
    }
    case Value::Type::Array:
    case Value::Type::Dictionary:
        return container(v, depth);
    case Value::Type::Fd:
        u8(kFd);
        return fd(v.asFd());
    }
    return encodingError("unknown value type");
}

// A single forward pass over bytes it does not own. Two invariants hold throughout: pos_ is at
// most in_.size() and cost_ at most budget_, so the subtractions below cannot wrap. After an error
// `out` may be partly filled and must be dropped.
class Reader {
public:
    Reader(std::span<const uint8_t> in, std::span<const FileDescriptor> fds, size_t budget)
        : in_(in), fds_(fds), budget_(budget) {}

    // Into `out`, a null value: containers are filled in place, not moved up level by level.
    Status value(size_t depth, Value& out);
    bool atEnd() const { return pos_ == in_.size(); }

private:
    bool take(size_t n, const uint8_t*& p) {
        // Compares with what is left instead of adding n to pos_, which could overflow for a huge
        // n. A failed take does not move the cursor.
        if (n > in_.size() - pos_)
            return false;
        p = in_.data() + pos_;
        pos_ += n;
        return true;
    }
    bool be(int bytes, uint64_t& v) {
        const uint8_t* p;
        if (!take(size_t(bytes), p))
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
        return true;
    }
    // Counts memory before it is taken; false past the budget.
    bool charge(size_t bytes) {
        if (bytes > budget_ - cost_)
            return false;
        cost_ += bytes;
        return true;
    }
    // A u32 length and that many bytes; false when the frame ends first.
    bool bytes(std::span<const uint8_t>& out);
    Status string(std::string& out);
    Status array(size_t depth, Value& out);
    Status dictionary(size_t depth, Value& out);
    Result<uint32_t> count();

    std::span<const uint8_t> in_;
    std::span<const FileDescriptor> fds_;
    size_t pos_ = 0;
    size_t values_ = 0;
    size_t budget_;
    size_t cost_ = 0;
};

bool Reader::bytes(std::span<const uint8_t>& out) {
    uint64_t n;
    const uint8_t* p;
    // The length is used only if its four bytes were there. The span points into the frame, so it
    // is valid only as long as the input.
    if (!be(4, n) || !take(size_t(n), p))
        return false;
    out = std::span<const uint8_t>(p, size_t(n));
    return true;
}

Error truncatedBytes() {
    return malformed("truncated string or data");
}

Status Reader::string(std::string& out) {
    std::span<const uint8_t> b;
    if (!bytes(b))
        return truncatedBytes();
    if (!charge(stringCost(b.size())))
        return malformed(overBudget(budget_));
    std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    // What no property list can hold reaches no service.
    if (!validUtf8(text))
        return malformed("string that is not UTF-8");
    out.append(text); // `out` is empty: no overlap to allow for
    return {};
}

// Every element takes at least one byte, so a count beyond the bytes left is a lie.
Result<uint32_t> Reader::count() {
    uint64_t n;
    if (!be(4, n))
        return malformed("truncated container count");
    if (n > in_.size() - pos_)
        return malformed("container count beyond the frame");
    return uint32_t(n);
}

Status Reader::array(size_t depth, Value& out) {
    auto n = count();
    if (!n.ok())
        return n.error();
    // count() lets through one element per remaining byte, but each takes sizeof(Value) in memory,
    // so a frame of nulls grows many times over. The charge comes before the reserve so that such
    // a frame fails without the allocation.
    if (!charge(slotsCost(*n, sizeof(Value))))
        return malformed(overBudget(budget_));
    out = Value(Array());
    Array& elements = out.asArray();
    // With the room set aside, no element moves while the array fills, and the memory taken is the
    // one block charged above.
    elements.reserve(*n);
    for (uint32_t i = 0; i < *n; ++i)
        PLATFORM_TRY(value(depth + 1, elements.emplace_back()));
    return {};
}

Status Reader::dictionary(size_t depth, Value& out) {
    auto n = count();
    if (!n.ok())
        return n.error();
    if (!charge(slotsCost(*n, kEntrySlot)))
        return malformed(overBudget(budget_));
    Dictionary::Entries entries;
    entries.reserve(*n);
    bool sorted = true;
    for (uint32_t i = 0; i < *n; ++i) {
        auto& entry = entries.emplace_back();
        PLATFORM_TRY(string(entry.first));
        // The comparison is strict, so equal neighbours also count as unsorted: keys a, b, b clear
        // the flag and reach the duplicate check below. Keys that stay sorted are therefore known
        // to be distinct.
        sorted = sorted && (i == 0 || entries[i - 1].first < entry.first);
        PLATFORM_TRY(value(depth + 1, entry.second));
    }
    // Writers send keys in order; others are sorted once, not inserted one by one.
    if (!sorted) {
        auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::sort(entries.begin(), entries.end(), byKey);
        auto sameKey = [](const auto& a, const auto& b) { return a.first == b.first; };
        // Sorting has put equal keys side by side, so comparing neighbours finds every duplicate.
        if (std::adjacent_find(entries.begin(), entries.end(), sameKey) != entries.end())
            return malformed("duplicate dictionary key");
    }
    // The keys are distinct by now, so which of two duplicates would be kept never matters.
    out = Value(Dictionary::fromUnsortedKeepingLast(std::move(entries)));
    return {};
}

Status Reader::value(size_t depth, Value& out) {
    if (++values_ > kMaxValues)
        return malformed("too many values");
    const uint8_t* tag;
    if (!take(1, tag))
        return malformed("truncated value");
    uint64_t v;
    switch (*tag) {
    case kNull:
        // `out` came in null, so there is nothing to set.
        return {};
    case kFalse:
        out = Value(false);
        return {};
    case kTrue:
        out = Value(true);
        return {};
    case kInt:
        if (!be(8, v))
            return malformed("truncated integer");
        // The writer sent the two's complement bits, so eight FF bytes come back as -1.
        out = Value(int64_t(v));
        return {};
    case kUInt:
        if (!be(8, v))
            return malformed("truncated integer");
        out = Value(uint64_t(v));
        return {};
    case kDouble:
        if (!be(8, v))
            return malformed("truncated double");
        out = Value(std::bit_cast<double>(v));
        return {};
    case kDate:
        if (!be(8, v))
            return malformed("truncated date");
        out = Value(Date(std::bit_cast<double>(v)));
        return {};
    case kString: {
        std::string text;
        PLATFORM_TRY(string(text));
        out = Value(std::move(text));
        return {};
    }
    case kData: {
        std::span<const uint8_t> b;
        if (!bytes(b))
            return truncatedBytes();
        // Charged before the copy, so data past the budget is refused without being allocated.
        if (!charge(heapCost(b.size())))
            return malformed(overBudget(budget_));
        out = Value(Data(b.begin(), b.end()));
        return {};
    }
    case kUuid: {
        const uint8_t* p;
        if (!take(16, p))
            return malformed("truncated UUID");
        Uuid::Bytes b;
        // Copies as many bytes as Uuid::Bytes holds, which must not be more than the 16 taken
        // above.
        std::memcpy(b.data(), p, b.size());
        out = Value(Uuid(b));
        return {};
    }
    case kArray:
    case kDictionary:
        if (depth >= kMaxDepth)
            return malformed("values nested deeper than " + std::to_string(kMaxDepth));
        return *tag == kArray ? array(depth, out) : dictionary(depth, out);
    case kFd:
        if (!be(4, v))
            return malformed("truncated descriptor index");
        // Several values may name the same index, as the writer does for a repeated descriptor. A
        // descriptor no value names is not an error here.
        if (v >= fds_.size())
            return malformed("descriptor index beyond the frame's descriptors");
        out = Value(fds_[size_t(v)]);
        return {};
    default:
        return malformed("unknown type tag " + std::to_string(*tag));
    }
}

Result<Value> decodeValueWithin(std::span<const uint8_t> bytes, std::span<const FileDescriptor> fds,
                                size_t budget) {
    // The outermost value's slot is paid for up front; min() keeps a budget smaller than that at
    // zero instead of wrapping.
    Reader r(bytes, fds, budget - std::min(budget, sizeof(Value)));
    Value v;
    PLATFORM_TRY(r.value(0, v));
    // The bytes must hold exactly one value, so anything left over makes the whole input
    // malformed.
    if (!r.atEnd())
        return malformed("trailing bytes after the value");
    return v;
}

// Run on a finished message, since the budget grows with the payload size. It tells the sender
// what the peer's Reader would otherwise find out.
Status checkDecodedCost(const Writer& w, size_t payloadBytes) {
    if (w.cost() > decodedBudget(payloadBytes))
        return encodingError("message of " + overBudget(decodedBudget(payloadBytes)));
    return {};
}

} // namespace

size_t decodedBudget(size_t payloadBytes) {
    // Dividing the limit, rather than multiplying the payload first, avoids overflow for huge
    // sizes. Small payloads get at least kMinDecodedBudget, since a few bytes can rightly decode
    // to much larger slots, and none gets more than kMaxDecodedBytes.
    const size_t relative = payloadBytes > kMaxDecodedBytes / kMaxDecodedPerByte
                                ? kMaxDecodedBytes
                                : payloadBytes * kMaxDecodedPerByte;
    return std::min(kMaxDecodedBytes, std::max(kMinDecodedBudget, relative));
}

Result<Data> encodeValue(const Value& value, std::vector<int>& fds) {
    Data out;
    Writer w(out, fds);
    PLATFORM_TRY(w.value(value, 0));
    w.finish();
    // Writer::value() looks at the size before it writes, so the last value can still carry the
    // message over the limit.
    if (out.size() > kMaxPayloadBytes)
        return encodingError("message larger than " + std::to_string(kMaxPayloadBytes) + " bytes");
    PLATFORM_TRY(checkDecodedCost(w, out.size()));
    return out;
}

Result<Value> decodeValue(std::span<const uint8_t> bytes, std::span<const FileDescriptor> fds) {
    return decodeValueWithin(bytes, fds, decodedBudget(bytes.size()));
}

namespace {

// Lays out a four-byte length, then version, kind, flags and descriptor count at payload offsets 0
// to 3, id at 4, inReplyTo at 12 and the body from 20. decodeHeader() reads by these offsets, so
// the two must change together.
template <class Body> Result<EncodedFrame> encodeFrameOf(const Header& header, const Body& body) {
    EncodedFrame frame;
    Data& out = frame.bytes;
    Writer w(out, frame.fds);
    w.u32(0); // length, filled in below
    w.u8(kVersion);
    w.u8(uint8_t(header.kind));
    w.u8(header.flags);
    w.u8(0); // descriptor count, filled in below
    w.u64(header.id);
    w.u64(header.inReplyTo);
    PLATFORM_TRY(w.body(body));
    w.finish();
    // The length does not count its own bytes, but the header is included.
    size_t payload = out.size() - kLengthPrefixBytes;
    if (payload > kMaxPayloadBytes)
        return encodingError("message larger than " + std::to_string(kMaxPayloadBytes) + " bytes");
    PLATFORM_TRY(checkDecodedCost(w, payload));
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = uint8_t(payload >> (8 * (3 - i)));
    // Known only once the body is written. Writer::fd() stops at kMaxFds, which has to fit this
    // one byte.
    out[kLengthPrefixBytes + 3] = uint8_t(frame.fds.size());
    return frame;
}

} // namespace

Result<EncodedFrame> encodeFrame(const Header& header, const Value& body) {
    return encodeFrameOf(header, body);
}

Result<EncodedFrame> encodeFrame(const Header& header, const Dictionary& body) {
    return encodeFrameOf(header, body);
}

// Needs the payload without its length prefix. The size test comes first because everything after
// it reads at fixed offsets.
Result<Header> decodeHeader(std::span<const uint8_t> payload) {
    if (payload.size() < kHeaderBytes)
        return malformed("frame shorter than its header");
    if (payload[0] != kVersion)
        return malformed("unknown frame version " + std::to_string(payload[0]));
    Header h;
    uint8_t kind = payload[1];
    // Relies on Message being the lowest kind and Proof the highest: a kind added after Proof is
    // refused until this range is widened.
    if (kind < uint8_t(Kind::Message) || kind > uint8_t(Kind::Proof))
        return malformed("unknown frame kind " + std::to_string(kind));
    h.kind = Kind(kind);
    h.flags = payload[2];
    // One unknown bit refuses the whole frame, so a receiver must know a new flag before senders
    // set it.
    if (h.flags & ~kKnownFlags)
        return malformed("unknown frame flags");
    // Only the number the sender claims; it is not compared here with the descriptors that
    // arrived.
    h.fdCount = payload[3];
    if (h.fdCount > kMaxFds)
        return malformed("frame claims more than " + std::to_string(kMaxFds) + " descriptors");
    auto u64At = [&](size_t at) {
        uint64_t v = 0;
        for (size_t i = 0; i < 8; ++i)
            v = (v << 8) | payload[at + i];
        return v;
    };
    h.id = u64At(4);
    h.inReplyTo = u64At(12);
    return h;
}

Result<Value> decodeBody(std::span<const uint8_t> payload, std::span<const FileDescriptor> fds) {
    if (payload.size() < kHeaderBytes)
        return malformed("frame shorter than its header");
    // The budget comes from the whole payload, header included, because encodeFrameOf() checks
    // against that same size. Using the body size alone could refuse a message the sender was
    // allowed to send.
    return decodeValueWithin(payload.subspan(kHeaderBytes), fds, decodedBudget(payload.size()));
}

} // namespace platform::tube::wire
