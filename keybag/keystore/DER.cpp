#include "keybag/keystore/DER.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lockvaultd {

namespace {

constexpr size_t kMaxLengthBytes = 8;

// The header at p without the overrun check of the content.
const uint8_t* decodeHeader(der_tag_t* tag, size_t* length, const uint8_t* p, const uint8_t* end) {
    if (!p || !end || p >= end)
        return nullptr;
    uint8_t id = *p++;
    uint32_t number = id & 0x1F;
    if (number == 0x1F) {
        number = 0;
        for (;;) {
            if (p >= end || number > (kDERTagNumberMask >> 7))
                return nullptr;
            uint8_t b = *p++;
            number = (number << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
    }
    if (p >= end)
        return nullptr;
    uint8_t first = *p++;
    size_t len = first;
    if (first & 0x80) {
        size_t n = first & 0x7F;
        if (n == 0 || n > kMaxLengthBytes)
            return nullptr; // indefinite or absurd
        len = 0;
        for (size_t i = 0; i < n; ++i) {
            if (p >= end || len > (SIZE_MAX >> 8))
                return nullptr;
            len = (len << 8) | *p++;
        }
    }
    *tag = (der_tag_t(id & 0xE0) << 24) | number;
    *length = len;
    return p;
}

size_t tagSize(der_tag_t tag) {
    uint32_t number = tag & kDERTagNumberMask;
    if (number < 0x1F)
        return 1;
    size_t n = 1;
    for (uint32_t v = number; v; v >>= 7)
        ++n;
    return n;
}

size_t lengthSize(size_t length) {
    if (length < 0x80)
        return 1;
    size_t n = 1;
    for (size_t v = length; v; v >>= 8)
        ++n;
    return n;
}

// The key item at the start of an encoded entry, with its end; null when malformed.
const uint8_t* entryKey(const WipedBuffer& entry, const uint8_t** keyEnd,
                        const uint8_t** entryEnd = nullptr) {
    der_tag_t tag = 0;
    size_t length = 0;
    const uint8_t* content = der_decode_tag_len(&tag, &length, entry.data(), entry.end());
    if (!content || tag != kDERTagSequence)
        return nullptr;
    const uint8_t* keyContent = nullptr;
    size_t keyLength = 0;
    const uint8_t* after =
        der_decode_tl_any(kDERTagUTF8String, &keyLength, &keyContent, content, content + length);
    if (!after)
        return nullptr;
    *keyEnd = after;
    if (entryEnd)
        *entryEnd = content + length;
    return content;
}

bool entryHasKey(const WipedBuffer& entry, const uint8_t* key) {
    const uint8_t* keyEnd = nullptr;
    const uint8_t* k = entryKey(entry, &keyEnd);
    return k && der_item_equal(k, keyEnd, key, key + der_key_size(key));
}

bool validKey(const uint8_t* key) {
    return key && key[0] == kDERTagUTF8String && key[1] < 0x80;
}

// Writes an entry SEQUENCE{key, value} of exactly its size; the value is written backwards
// by `writeValue`, which answers the value's start or null.
template <class WriteValue>
int addEntry(der_dict_builder* builder, const uint8_t* key, size_t valueSize,
             WriteValue writeValue) {
    if (!builder || !validKey(key))
        return -1;
    size_t keySize = der_key_size(key);
    size_t contentSize = keySize + valueSize;
    size_t total = der_sizeof_item(kDERTagSequence, contentSize);
    WipedBuffer entry(total);
    if (entry.size() != total)
        return -1;
    uint8_t* p = writeValue(entry.data(), entry.end());
    if (!p || size_t(p - entry.data()) < keySize)
        return -1;
    p -= keySize;
    std::memcpy(p, key, keySize);
    p = der_encode_tag_len(kDERTagSequence, contentSize, entry.data(), p);
    if (p != entry.data())
        return -1;
    builder->entries.push_front(std::move(entry));
    return 0;
}

int addBody(der_dict_builder* builder, const uint8_t* key, der_tag_t tag, const void* body,
            size_t length) {
    if (length && !body)
        return -1;
    return addEntry(builder, key, der_sizeof_item(tag, length),
                    [&](const uint8_t* start, uint8_t* end) {
                        return der_encode_body(tag, body, length, start, end);
                    });
}

void removeAll(der_dict_builder* builder, const uint8_t* key) {
    builder->entries.remove_if([&](const WipedBuffer& e) { return entryHasKey(e, key); });
}

bool entryBefore(const WipedBuffer* a, const WipedBuffer* b) {
    const uint8_t* aEnd = nullptr;
    const uint8_t* bEnd = nullptr;
    const uint8_t* ak = entryKey(*a, &aEnd);
    const uint8_t* bk = entryKey(*b, &bEnd);
    return der_key_compare(ak, aEnd, bk, bEnd) == -1;
}

} // namespace

size_t der_key_size(const uint8_t* key) {
    return key ? size_t(2) + key[1] : 0;
}

// ---- Primitives --------------------------------------------------------------------------

const uint8_t* der_decode_tag_len(der_tag_t* tag, size_t* length, const uint8_t* start,
                                  const uint8_t* end) {
    der_tag_t t = 0;
    size_t len = 0;
    const uint8_t* content = decodeHeader(&t, &len, start, end);
    if (!content || len > size_t(end - content))
        return nullptr;
    if (tag)
        *tag = t;
    if (length)
        *length = len;
    return content;
}

const uint8_t* der_skip_item(const uint8_t* start, const uint8_t* end) {
    size_t length = 0;
    const uint8_t* content = der_decode_tag_len(nullptr, &length, start, end);
    return content ? content + length : nullptr;
}

const uint8_t* der_decode_tl_any(der_tag_t tag, size_t* length, const uint8_t** content,
                                 const uint8_t* start, const uint8_t* end) {
    der_tag_t t = 0;
    size_t len = 0;
    const uint8_t* c = der_decode_tag_len(&t, &len, start, end);
    if (!c || t != tag)
        return nullptr;
    if (length)
        *length = len;
    if (content)
        *content = c;
    return c + len;
}

const uint8_t* der_decode_fixed(der_tag_t tag, void* destination, size_t length,
                                const uint8_t* start, const uint8_t* end) {
    size_t len = 0;
    const uint8_t* content = nullptr;
    const uint8_t* after = der_decode_tl_any(tag, &len, &content, start, end);
    if (!after || len != length)
        return nullptr;
    if (destination && len)
        std::memcpy(destination, content, len);
    return after;
}

const uint8_t* der_decode_unsigned(der_tag_t tag, uint64_t* destination, const uint8_t* start,
                                   const uint8_t* end) {
    size_t len = 0;
    const uint8_t* content = nullptr;
    const uint8_t* after = der_decode_tl_any(tag, &len, &content, start, end);
    if (!after || len == 0 || content[0] >= 0x80)
        return nullptr;
    if (len > 9 || (len == 9 && content[0] != 0))
        return nullptr; // does not fit 64 bits
    uint64_t v = 0;
    for (size_t i = 0; i < len; ++i)
        v = (v << 8) | content[i];
    if (destination)
        *destination = v;
    return after;
}

size_t der_sizeof_tag_len(der_tag_t tag, size_t length) {
    return tagSize(tag) + lengthSize(length);
}

size_t der_sizeof_item(der_tag_t tag, size_t length) {
    return der_sizeof_tag_len(tag, length) + length;
}

uint8_t* der_encode_tag_len(der_tag_t tag, size_t length, const uint8_t* start, uint8_t* end) {
    if (!start || !end || end < start)
        return nullptr;
    size_t tSize = tagSize(tag);
    size_t lSize = lengthSize(length);
    if (size_t(end - start) < tSize + lSize)
        return nullptr;
    uint8_t* p = end - (tSize + lSize);
    uint8_t id = uint8_t((tag >> 24) & 0xE0);
    uint32_t number = tag & kDERTagNumberMask;
    if (tSize == 1) {
        p[0] = id | uint8_t(number);
    } else {
        p[0] = id | 0x1F;
        for (size_t i = tSize - 1; i >= 1; --i) {
            p[i] = uint8_t(number & 0x7F) | (i == tSize - 1 ? 0 : 0x80);
            number >>= 7;
        }
    }
    uint8_t* l = p + tSize;
    if (lSize == 1) {
        l[0] = uint8_t(length);
    } else {
        l[0] = uint8_t(0x80 | (lSize - 1));
        size_t v = length;
        for (size_t i = lSize - 1; i >= 1; --i) {
            l[i] = uint8_t(v & 0xFF);
            v >>= 8;
        }
    }
    return p;
}

uint8_t* der_encode_body(der_tag_t tag, const void* body, size_t length, const uint8_t* start,
                         uint8_t* end) {
    if (!start || !end || end < start || size_t(end - start) < length || (length && !body))
        return nullptr;
    uint8_t* content = end - length;
    if (length)
        std::memmove(content, body, length);
    return der_encode_tag_len(tag, length, start, content);
}

size_t der_integer_content(int64_t value, uint8_t out[8]) {
    uint8_t bytes[8];
    uint64_t v = uint64_t(value);
    for (int i = 7; i >= 0; --i) {
        bytes[i] = uint8_t(v & 0xFF);
        v >>= 8;
    }
    size_t first = 0;
    while (first < 7) {
        bool redundantZero = bytes[first] == 0x00 && !(bytes[first + 1] & 0x80);
        bool redundantOnes = bytes[first] == 0xFF && (bytes[first + 1] & 0x80);
        if (!redundantZero && !redundantOnes)
            break;
        ++first;
    }
    size_t length = 8 - first;
    std::memcpy(out, bytes + first, length);
    return length;
}

// ---- Values ------------------------------------------------------------------------------

int64_t der_decode_integer(const uint8_t* item, const uint8_t* end) {
    size_t length = 0;
    const uint8_t* content = nullptr;
    if (!der_decode_tl_any(kDERTagInteger, &length, &content, item, end))
        return 0;
    if (length < 1 || length > 8)
        return 0;
    uint64_t v = (content[0] & 0x80) ? ~uint64_t(0) : 0;
    for (size_t i = 0; i < length; ++i)
        v = (v << 8) | content[i];
    return int64_t(v);
}

bool der_decode_boolean(const uint8_t* item, const uint8_t* end) {
    size_t length = 0;
    const uint8_t* content = nullptr;
    if (!der_decode_tl_any(kDERTagBoolean, &length, &content, item, end))
        return false;
    return length == 1 && content[0] != 0;
}

int der_key_compare(const uint8_t* a, const uint8_t* aEnd, const uint8_t* b, const uint8_t* bEnd) {
    der_tag_t aTag = 0, bTag = 0;
    size_t aLength = 0, bLength = 0;
    const uint8_t* ac = der_decode_tag_len(&aTag, &aLength, a, aEnd);
    const uint8_t* bc = der_decode_tag_len(&bTag, &bLength, b, bEnd);
    if (!ac || !bc)
        return -3;
    if (aTag != bTag)
        return aTag < bTag ? -1 : 1;
    size_t shorter = std::min(aLength, bLength);
    int c = shorter ? std::memcmp(ac, bc, shorter) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -1 : 1;
}

bool der_item_equal(const uint8_t* a, const uint8_t* aEnd, const uint8_t* b, const uint8_t* bEnd) {
    const uint8_t* aAfter = der_skip_item(a, aEnd);
    const uint8_t* bAfter = der_skip_item(b, bEnd);
    if (!aAfter || !bAfter)
        return false;
    size_t aSize = size_t(aAfter - a);
    return aSize == size_t(bAfter - b) && std::memcmp(a, b, aSize) == 0;
}

bool der_item_equal_short(const uint8_t* a, const uint8_t* b) {
    if (!a || !b || (a[1] & 0x80) || (b[1] & 0x80))
        return false;
    return der_item_equal(a, a + 2 + a[1], b, b + 2 + b[1]);
}

// ---- Walking -----------------------------------------------------------------------------

const uint8_t* der_dict_iterate(const uint8_t* start, const uint8_t* end,
                                const der_dict_callback& callback) {
    der_tag_t tag = 0;
    size_t length = 0;
    const uint8_t* content = decodeHeader(&tag, &length, start, end);
    if (!content || tag != kDERTagSet)
        return end;
    // A SET longer than the buffer is walked as far as the buffer goes.
    const uint8_t* setEnd = length > size_t(end - content) ? end : content + length;
    const uint8_t* p = content;
    while (p < setEnd) {
        der_tag_t entryTag = 0;
        size_t entryLength = 0;
        const uint8_t* entry = der_decode_tag_len(&entryTag, &entryLength, p, setEnd);
        if (!entry || entryTag != kDERTagSequence)
            break;
        const uint8_t* entryEnd = entry + entryLength;
        const uint8_t* value =
            der_decode_tl_any(kDERTagUTF8String, nullptr, nullptr, entry, entryEnd);
        if (!value || der_skip_item(value, entryEnd) != entryEnd)
            break;
        if (callback(entry, value, entryEnd) != 1)
            break;
        p = entryEnd;
    }
    return setEnd;
}

bool der_array_iterate(const uint8_t* start, const uint8_t* end,
                       const der_array_callback& callback) {
    size_t length = 0;
    const uint8_t* content = nullptr;
    if (!der_decode_tl_any(kDERTagSequence, &length, &content, start, end))
        return false;
    const uint8_t* arrayEnd = content + length;
    for (const uint8_t* p = content; p < arrayEnd;) {
        const uint8_t* after = der_skip_item(p, arrayEnd);
        if (!after || callback(p, after) == 0)
            break;
        p = after;
    }
    return true;
}

int der_dict_find(const uint8_t* key, const uint8_t** value, const uint8_t* start,
                  const uint8_t* end) {
    if (!key)
        return 0;
    const uint8_t* found = nullptr;
    size_t keySize = der_key_size(key);
    der_dict_iterate(start, end, [&](const uint8_t* k, const uint8_t* v, const uint8_t*) {
        if (!der_item_equal(k, v, key, key + keySize))
            return 1;
        found = v;
        return 0;
    });
    if (!found)
        return 0;
    if (value)
        *value = found;
    return 1;
}

int der_dict_find_integer(const uint8_t* key, int64_t* value, const uint8_t* start,
                          const uint8_t* end) {
    const uint8_t* item = nullptr;
    size_t length = 0;
    if (!der_dict_find(key, &item, start, end) ||
        !der_decode_tl_any(kDERTagInteger, &length, nullptr, item, end) || length < 1 || length > 8)
        return 0;
    if (value)
        *value = der_decode_integer(item, end);
    return 1;
}

int der_dict_find_boolean(const uint8_t* key, bool* value, const uint8_t* start,
                          const uint8_t* end) {
    const uint8_t* item = nullptr;
    if (!der_dict_find(key, &item, start, end) ||
        !der_decode_tl_any(kDERTagBoolean, nullptr, nullptr, item, end))
        return 0;
    if (value)
        *value = der_decode_boolean(item, end);
    return 1;
}

int der_dict_find_data(const uint8_t* key, const uint8_t** content, size_t* length,
                       const uint8_t* start, const uint8_t* end) {
    const uint8_t* item = nullptr;
    if (!der_dict_find(key, &item, start, end) ||
        !der_decode_tl_any(kDERTagOctetString, length, content, item, end))
        return 0;
    return 1;
}

int der_find_many_callback(const uint8_t* key, const uint8_t* value, const uint8_t*,
                           der_find_many_context* context) {
    for (size_t i = 0; i < context->wanted; ++i) {
        der_find_many_entry& wanted = context->entries[i];
        if (!der_item_equal(key, value, wanted.key, wanted.key + der_key_size(wanted.key)))
            continue;
        if (wanted.value) {
            context->duplicate = true;
            return 0;
        }
        wanted.value = value;
        ++context->found;
        return context->found == context->wanted ? 0 : 1;
    }
    return 1;
}

void der_dict_find_many(der_find_many_context* context, const uint8_t* start, const uint8_t* end) {
    if (!context || context->wanted == 0)
        return;
    der_dict_iterate(start, end, [&](const uint8_t* k, const uint8_t* v, const uint8_t* e) {
        return der_find_many_callback(k, v, e, context);
    });
}

// ---- Builder -----------------------------------------------------------------------------

int der_dict_builder_add_data(der_dict_builder* builder, const uint8_t* key, const void* bytes,
                              size_t length) {
    return addBody(builder, key, kDERTagOctetString, bytes, length);
}

int der_dict_builder_add_bool(der_dict_builder* builder, const uint8_t* key, int value) {
    uint8_t byte = value ? 0x01 : 0x00;
    return addBody(builder, key, kDERTagBoolean, &byte, 1);
}

int der_dict_builder_add_int64(der_dict_builder* builder, const uint8_t* key, int64_t value) {
    uint8_t content[8];
    size_t length = der_integer_content(value, content);
    return addBody(builder, key, kDERTagInteger, content, length);
}

int der_dict_builder_add_string(der_dict_builder* builder, const uint8_t* key, const char* text) {
    if (!text)
        return -1;
    return addBody(builder, key, kDERTagUTF8String, text, std::strlen(text));
}

int der_dict_builder_add_dict(der_dict_builder* builder, const uint8_t* key,
                              der_dict_builder* other) {
    WipedBuffer encoded;
    if (!builder || der_dict_builder_encode(other, &encoded) != 0)
        return -1;
    return der_dict_builder_add_encoded(builder, key, encoded.data(), encoded.end());
}

int der_dict_builder_add_encoded(der_dict_builder* builder, const uint8_t* key,
                                 const uint8_t* valueStart, const uint8_t* valueEnd) {
    const uint8_t* itemEnd = der_skip_item(valueStart, valueEnd);
    if (!itemEnd)
        return -1;
    size_t valueSize = size_t(itemEnd - valueStart);
    return addEntry(builder, key, valueSize, [&](const uint8_t* start, uint8_t* end) -> uint8_t* {
        if (size_t(end - start) < valueSize)
            return nullptr;
        std::memcpy(end - valueSize, valueStart, valueSize);
        return end - valueSize;
    });
}

int der_dict_builder_add_value(der_dict_builder* builder, const uint8_t* key,
                               const uint8_t* valueStart) {
    if (!valueStart || (valueStart[1] & 0x80))
        return -1;
    return der_dict_builder_add_encoded(builder, key, valueStart, valueStart + 2 + valueStart[1]);
}

int der_dict_builder_push(der_dict_builder* builder, WipedBuffer* entry) {
    if (!builder || !entry || entry->empty())
        return -1;
    const uint8_t* keyEnd = nullptr;
    const uint8_t* entryEnd = nullptr;
    if (!entryKey(*entry, &keyEnd, &entryEnd) || entryEnd != entry->end())
        return -1;
    builder->entries.push_front(std::move(*entry));
    return 0;
}

const WipedBuffer* der_dict_builder_find(const der_dict_builder* builder, const uint8_t* key) {
    if (!builder || !validKey(key))
        return nullptr;
    for (const auto& entry : builder->entries) {
        if (entryHasKey(entry, key))
            return &entry;
    }
    return nullptr;
}

int der_dict_builder_remove(der_dict_builder* builder, const uint8_t* key) {
    if (!builder || !validKey(key))
        return -1;
    removeAll(builder, key);
    return 0;
}

int der_dict_builder_get_value(const der_dict_builder* builder, const uint8_t* key, int mode,
                               const uint8_t** pointer, size_t* length) {
    const WipedBuffer* entry = der_dict_builder_find(builder, key);
    if (!entry)
        return 0;
    const uint8_t* value = nullptr;
    const uint8_t* entryEnd = nullptr;
    if (!entryKey(*entry, &value, &entryEnd))
        return 0;
    size_t contentLength = 0;
    const uint8_t* content = der_decode_tag_len(nullptr, &contentLength, value, entryEnd);
    if (!content)
        return 0;
    if (pointer && length) {
        bool whole = mode == kDERValueWholeItem;
        *pointer = whole ? value : content;
        *length = whole ? size_t(content + contentLength - value) : contentLength;
    }
    return 1;
}

int der_dict_builder_get_integer(const der_dict_builder* builder, const uint8_t* key,
                                 int64_t* value) {
    const uint8_t* item = nullptr;
    size_t size = 0;
    if (!der_dict_builder_get_value(builder, key, kDERValueWholeItem, &item, &size))
        return 0;
    size_t length = 0;
    if (!der_decode_tl_any(kDERTagInteger, &length, nullptr, item, item + size) || length < 1 ||
        length > 8)
        return 0;
    if (value)
        *value = der_decode_integer(item, item + size);
    return 1;
}

int der_dict_builder_merge(der_dict_builder* builder, const uint8_t* start, const uint8_t* end) {
    der_tag_t tag = 0;
    size_t length = 0;
    if (!builder || !decodeHeader(&tag, &length, start, end) || tag != kDERTagSet)
        return -1;
    // Encode everything first, so a failure leaves the builder as it was.
    der_dict_builder incoming;
    int result = 0;
    der_dict_iterate(start, end, [&](const uint8_t* key, const uint8_t* value, const uint8_t* e) {
        if (key[1] & 0x80 || der_dict_builder_add_encoded(&incoming, key, value, e) != 0) {
            result = -1;
            return 0;
        }
        return 1;
    });
    if (result != 0)
        return -1;
    incoming.entries.reverse(); // oldest first, so a later duplicate wins
    for (auto& entry : incoming.entries) {
        const uint8_t* keyEnd = nullptr;
        const uint8_t* key = entryKey(entry, &keyEnd);
        removeAll(builder, key);
        builder->entries.push_front(std::move(entry));
    }
    return 0;
}

int der_dict_builder_copy(der_dict_builder* destination, const der_dict_builder* source) {
    if (!destination || !source)
        return -1;
    std::vector<const WipedBuffer*> oldestFirst;
    for (const auto& entry : source->entries)
        oldestFirst.insert(oldestFirst.begin(), &entry);
    for (const WipedBuffer* entry : oldestFirst) {
        WipedBuffer copy(entry->data(), entry->size());
        if (copy.size() != entry->size())
            return -1;
        const uint8_t* keyEnd = nullptr;
        const uint8_t* key = entryKey(copy, &keyEnd);
        if (!key)
            return -1;
        removeAll(destination, key);
        destination->entries.push_front(std::move(copy));
    }
    return 0;
}

int der_dict_builder_sort(der_dict_builder* builder) {
    if (!builder)
        return -1;
    builder->entries.sort(
        [](const WipedBuffer& a, const WipedBuffer& b) { return entryBefore(&a, &b); });
    return 0;
}

int der_dict_builder_encode(const der_dict_builder* builder, WipedBuffer* encoded) {
    if (!builder || !encoded || builder->entries.empty())
        return -1;
    std::vector<const WipedBuffer*> sorted;
    size_t contentSize = 0;
    for (const auto& entry : builder->entries) {
        sorted.push_back(&entry);
        contentSize += entry.size();
    }
    std::sort(sorted.begin(), sorted.end(), entryBefore);
    size_t total = der_sizeof_item(kDERTagSet, contentSize);
    WipedBuffer out(total);
    if (out.size() != total)
        return -1;
    uint8_t* p = out.end();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        p -= (*it)->size();
        std::memcpy(p, (*it)->data(), (*it)->size());
    }
    if (der_encode_tag_len(kDERTagSet, contentSize, out.data(), p) != out.data())
        return -1; // `out` is wiped as it goes
    *encoded = std::move(out);
    return 0;
}

size_t der_dict_builder_encoded_size(const der_dict_builder* builder) {
    if (!builder || builder->entries.empty())
        return 0;
    size_t contentSize = 0;
    for (const auto& entry : builder->entries)
        contentSize += entry.size();
    return der_sizeof_item(kDERTagSet, contentSize);
}

bool der_dict_builder_is_empty(const der_dict_builder* builder) {
    return !builder || builder->entries.empty();
}

int der_dict_builder_free(der_dict_builder* builder) {
    if (!builder)
        return -1;
    builder->entries.clear();
    return 0;
}

} // namespace lockvaultd
