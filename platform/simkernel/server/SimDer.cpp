/*
 * Writes and reads the small part of DER that parameter dictionaries need. Encoding works from the
 * inside out, since each header states the length of finished content: key and value, then their
 * sequence, then the set. Decoding goes the other way, with readItem cutting one item at a time
 * off the front of a span. Value tags are passed through unchecked, so a caller picks the type,
 * for instance through integerValue.
 */
#include "platform/simkernel/server/SimDer.h"

#include <algorithm>

namespace platform::simkernel {

// Lengths below 128 take one byte. Longer ones give the number of length bytes first, then those
// bytes from the highest down: 300 is written as 82 01 2C.
static void appendHeader(Data& out, uint8_t tag, size_t length) {
    out.push_back(tag);
    if (length < 0x80) {
        out.push_back(uint8_t(length));
        return;
    }
    uint8_t bytes[sizeof(size_t)];
    int n = 0;
    for (size_t l = length; l > 0; l >>= 8)
        bytes[n++] = uint8_t(l & 0xFF);
    out.push_back(uint8_t(0x80 | n));
    while (n > 0)
        out.push_back(bytes[--n]);
}

static void appendItem(Data& out, uint8_t tag, const Data& content) {
    appendHeader(out, tag, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

// One item at the front of `in`: its tag, content and the rest after it.
static bool readItem(std::span<const uint8_t>& in, uint8_t* tag,
                     std::span<const uint8_t>* content) {
    if (in.size() < 2)
        return false;
    *tag = in[0];
    size_t length = in[1];
    size_t header = 2;
    if (length & 0x80) {
        size_t n = length & 0x7F;
        // A count of 0 would be the indefinite form, which DER does not allow. Checking the size
        // here also ensures that header never exceeds in.size(), so the subtraction below cannot
        // wrap.
        if (n == 0 || n > 4 || in.size() < 2 + n)
            return false;
        length = 0;
        for (size_t i = 0; i < n; ++i)
            length = (length << 8) | in[2 + i];
        header += n;
    }
    if (length > in.size() - header)
        return false;
    *content = in.subspan(header, length);
    in = in.subspan(header + length);
    return true;
}

SimDer::Item SimDer::integer(int64_t value) {
    Data bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(uint64_t(value) >> (56 - 8 * i));
    size_t drop = 0;
    // DER wants the shortest form that keeps the sign, so a leading byte goes only if the next
    // byte's top bit repeats it. 128 stays 00 80, since 80 alone would read as -128, while -1
    // shrinks to FF. Stopping at 7 leaves one byte for zero.
    while (drop < 7) {
        uint8_t lead = bytes[drop];
        bool nextTop = bytes[drop + 1] & 0x80;
        if (!((lead == 0x00 && !nextTop) || (lead == 0xFF && nextTop)))
            break;
        ++drop;
    }
    bytes.erase(bytes.begin(), bytes.begin() + long(drop));
    return {kInteger, bytes};
}

SimDer::Item SimDer::octets(const Data& bytes) {
    return {kOctetString, bytes};
}

SimDer::Item SimDer::boolean(bool value) {
    return {kBoolean, Data{uint8_t(value ? 1 : 0)}};
}

Data SimDer::encodeDictionary(const Dictionary& entries) {
    // An entry "a" with integer 5 has the body 0C 01 61 02 01 05, becomes a sequence starting 30
    // 06, and as the sole entry gives a set starting 31 08.
    std::vector<Data> encoded;
    for (const auto& [key, value] : entries) {
        Data body;
        appendItem(body, kUtf8String, Data(key.begin(), key.end()));
        appendItem(body, value.tag, value.content);
        Data entry;
        appendItem(entry, kSequence, body);
        encoded.push_back(std::move(entry));
    }
    // Every key has the same tag and a one-byte length, so the key order is the order of the
    // key texts, byte by byte, the shorter first on an equal prefix: std::map's order.
    Data content;
    for (const Data& entry : encoded)
        content.insert(content.end(), entry.begin(), entry.end());
    Data out;
    appendItem(out, kSet, content);
    return out;
}

std::optional<SimDer::Dictionary> SimDer::decodeDictionary(std::span<const uint8_t> bytes) {
    uint8_t tag = 0;
    std::span<const uint8_t> set;
    if (!readItem(bytes, &tag, &set) || tag != kSet || !bytes.empty())
        return std::nullopt;
    Dictionary entries;
    while (!set.empty()) {
        std::span<const uint8_t> entry, key, value;
        uint8_t keyTag = 0, valueTag = 0;
        if (!readItem(set, &tag, &entry) || tag != kSequence)
            return std::nullopt;
        if (!readItem(entry, &keyTag, &key) || keyTag != kUtf8String)
            return std::nullopt;
        // Anything left in the entry after its value means a third element, which is refused.
        if (!readItem(entry, &valueTag, &value) || !entry.empty())
            return std::nullopt;
        std::string name(key.begin(), key.end());
        if (entries.count(name))
            return std::nullopt;
        entries[name] = Item{valueTag, Data(value.begin(), value.end())};
    }
    return entries;
}

std::optional<int64_t> SimDer::integerValue(const Item& item) {
    if (item.tag != kInteger || item.content.empty() || item.content.size() > 8)
        return std::nullopt;
    // Starting from all ones for a negative number extends the sign: the single byte FF gives -1,
    // and 00 80 gives 128.
    uint64_t value = (item.content[0] & 0x80) ? ~uint64_t(0) : 0;
    for (uint8_t b : item.content)
        value = (value << 8) | b;
    return int64_t(value);
}

} // namespace platform::simkernel
