#pragma once

#include "keybag/keystore/WipedBuffer.h"

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <functional>

// The key store's parameter codec: DER items (definite lengths), a dictionary form (a SET of
// SEQUENCE{UTF8String key, value} entries in key order), a builder that collects entries and
// encodes them, and decoders that never read past the end pointer they are given.
namespace lockvaultd {

// Tags as 32-bit values: class and constructed bits in the top byte, the number below.
using der_tag_t = uint32_t;
inline constexpr der_tag_t kDERConstructed = 0x20000000;
inline constexpr der_tag_t kDERClassApplication = 0x40000000;
inline constexpr der_tag_t kDERClassContextSpecific = 0x80000000;
inline constexpr der_tag_t kDERClassPrivate = 0xC0000000;
inline constexpr der_tag_t kDERTagNumberMask = 0x1FFFFFFF;

inline constexpr der_tag_t kDERTagBoolean = 0x01;
inline constexpr der_tag_t kDERTagInteger = 0x02;
inline constexpr der_tag_t kDERTagOctetString = 0x04;
inline constexpr der_tag_t kDERTagUTF8String = 0x0C;
inline constexpr der_tag_t kDERTagSequence = kDERConstructed | 0x10;
inline constexpr der_tag_t kDERTagSet = kDERConstructed | 0x11;

// The key table: each key is its complete UTF8String item (tag, one length byte, text).
inline constexpr uint8_t kDERKey_p[] = {0x0C, 1, 'p'};
inline constexpr uint8_t kDERKey_gp[] = {0x0C, 2, 'g', 'p'};
inline constexpr uint8_t kDERKey_bd[] = {0x0C, 2, 'b', 'd'};
inline constexpr uint8_t kDERKey_mua[] = {0x0C, 3, 'm', 'u', 'a'};
inline constexpr uint8_t kDERKey_epp[] = {0x0C, 3, 'e', 'p', 'p'};
inline constexpr uint8_t kDERKey_etp[] = {0x0C, 3, 'e', 't', 'p'};
inline constexpr uint8_t kDERKey_uuuid[] = {0x0C, 5, 'u', 'u', 'u', 'i', 'd'};
inline constexpr uint8_t kDERKey_ss[] = {0x0C, 2, 's', 's'};
inline constexpr uint8_t kDERKey_sls[] = {0x0C, 3, 's', 'l', 's'};
inline constexpr uint8_t kDERKey_sb[] = {0x0C, 2, 's', 'b'};
inline constexpr uint8_t kDERKey_sfa[] = {0x0C, 3, 's', 'f', 'a'};
inline constexpr uint8_t kDERKey_sgs[] = {0x0C, 3, 's', 'g', 's'};
inline constexpr uint8_t kDERKey_sas[] = {0x0C, 3, 's', 'a', 's'};
inline constexpr uint8_t kDERKey_sgpe[] = {0x0C, 4, 's', 'g', 'p', 'e'};
inline constexpr uint8_t kDERKey_srcd[] = {0x0C, 4, 's', 'r', 'c', 'd'};
inline constexpr uint8_t kDERKey_sr[] = {0x0C, 2, 's', 'r'};
inline constexpr uint8_t kDERKey_sert[] = {0x0C, 4, 's', 'e', 'r', 't'};
inline constexpr uint8_t kDERKey_ses[] = {0x0C, 3, 's', 'e', 's'};
// A key item's encoded length.
size_t der_key_size(const uint8_t* key);

// ---- Primitives --------------------------------------------------------------------------

// Decodes one header at start: the tag and content length; answers the content start, or
// null when the header is malformed or the content would overrun end.
const uint8_t* der_decode_tag_len(der_tag_t* tag, size_t* length, const uint8_t* start,
                                  const uint8_t* end);
// The position after the item at start, or null.
const uint8_t* der_skip_item(const uint8_t* start, const uint8_t* end);
// The content of an item of the expected tag; answers the position after the item, or null
// when the tag differs or the item overruns.
const uint8_t* der_decode_tl_any(der_tag_t tag, size_t* length, const uint8_t** content,
                                 const uint8_t* start, const uint8_t* end);
// As der_decode_tl_any, copying the content into destination; null unless the content is
// exactly `length` bytes.
const uint8_t* der_decode_fixed(der_tag_t tag, void* destination, size_t length,
                                const uint8_t* start, const uint8_t* end);
// A non-negative number: non-empty content whose first byte is below 0x80, read into
// destination when one is given.
const uint8_t* der_decode_unsigned(der_tag_t tag, uint64_t* destination, const uint8_t* start,
                                   const uint8_t* end);

// Sizes and backwards encoding: the header of an item with `length` content bytes is written
// just before `end` (no earlier than `start`); answers the header's start, or null.
size_t der_sizeof_tag_len(der_tag_t tag, size_t length);
size_t der_sizeof_item(der_tag_t tag, size_t length);
uint8_t* der_encode_tag_len(der_tag_t tag, size_t length, const uint8_t* start, uint8_t* end);
// Content and header, backwards from end.
uint8_t* der_encode_body(der_tag_t tag, const void* body, size_t length, const uint8_t* start,
                         uint8_t* end);

// The minimal two's-complement content of a signed value (1 to 8 bytes) into out[8];
// answers its length.
size_t der_integer_content(int64_t value, uint8_t out[8]);

// ---- Values ------------------------------------------------------------------------------

// An INTEGER of 1 to 8 content bytes, sign-extended; 0 for any other item or length.
int64_t der_decode_integer(const uint8_t* item, const uint8_t* end);
// True only for a BOOLEAN of length 1 whose byte is not 0.
bool der_decode_boolean(const uint8_t* item, const uint8_t* end);

// Entry order of two key items: by tag, then content bytes over the shorter length, then the
// shorter first. 1, 0 or -1 (a after, equal to, before b); -3 when either is malformed.
int der_key_compare(const uint8_t* a, const uint8_t* aEnd, const uint8_t* b, const uint8_t* bEnd);
// Same encoded length and bytes.
bool der_item_equal(const uint8_t* a, const uint8_t* aEnd, const uint8_t* b, const uint8_t* bEnd);
// As der_item_equal, each end taken from the item's one-byte length.
bool der_item_equal_short(const uint8_t* a, const uint8_t* b);

// ---- Walking -----------------------------------------------------------------------------

// Called with the key item, the value item and the entry's end; the walk goes on while it
// answers 1.
using der_dict_callback =
    std::function<int(const uint8_t* key, const uint8_t* value, const uint8_t* entryEnd)>;
// Walks the entries of the SET at start. Stops at the SET's end, at the first entry that is
// not a well-formed SEQUENCE of a key and a value, or when the callback answers other than 1.
// Answers the SET's end (end when the SET header itself is malformed).
const uint8_t* der_dict_iterate(const uint8_t* start, const uint8_t* end,
                                const der_dict_callback& callback);

using der_array_callback = std::function<int(const uint8_t* element, const uint8_t* elementEnd)>;
// Walks the elements of the SEQUENCE at start, stopping when the callback answers 0.
// Answers false when the SEQUENCE header is malformed.
bool der_array_iterate(const uint8_t* start, const uint8_t* end,
                       const der_array_callback& callback);

// 1 and the value item of the first entry with that key; 0 otherwise (also for a null key).
int der_dict_find(const uint8_t* key, const uint8_t** value, const uint8_t* start,
                  const uint8_t* end);
int der_dict_find_integer(const uint8_t* key, int64_t* value, const uint8_t* start,
                          const uint8_t* end);
int der_dict_find_boolean(const uint8_t* key, bool* value, const uint8_t* start,
                          const uint8_t* end);
// An OCTET STRING's content and length.
int der_dict_find_data(const uint8_t* key, const uint8_t** content, size_t* length,
                       const uint8_t* start, const uint8_t* end);

// Many keys in one walk.
struct der_find_many_entry {
    const uint8_t* key = nullptr;
    const uint8_t* value = nullptr; // the value item, null until found
};
struct der_find_many_context {
    size_t wanted = 0;
    size_t found = 0;
    bool duplicate = false;
    der_find_many_entry* entries = nullptr;
};
int der_find_many_callback(const uint8_t* key, const uint8_t* value, const uint8_t* entryEnd,
                           der_find_many_context* context);
// Walks the dictionary once with der_find_many_callback.
void der_dict_find_many(der_find_many_context* context, const uint8_t* start, const uint8_t* end);

// ---- Builder -----------------------------------------------------------------------------

// Encoded entries, newest first; each is wiped when it goes.
struct der_dict_builder {
    std::forward_list<WipedBuffer> entries;
};

// All answer 0, or -1 for a null argument, an allocation or an encoding failure (the builder
// is left as it was).
int der_dict_builder_add_data(der_dict_builder* builder, const uint8_t* key, const void* bytes,
                              size_t length);
int der_dict_builder_add_bool(der_dict_builder* builder, const uint8_t* key, int value);
int der_dict_builder_add_int64(der_dict_builder* builder, const uint8_t* key, int64_t value);
int der_dict_builder_add_string(der_dict_builder* builder, const uint8_t* key, const char* text);
int der_dict_builder_add_dict(der_dict_builder* builder, const uint8_t* key,
                              der_dict_builder* other);
// A value that already is one encoded item between start and end.
int der_dict_builder_add_encoded(der_dict_builder* builder, const uint8_t* key,
                                 const uint8_t* valueStart, const uint8_t* valueEnd);
// As add_encoded, the end from the item's one-byte length.
int der_dict_builder_add_value(der_dict_builder* builder, const uint8_t* key,
                               const uint8_t* valueStart);
// Takes an encoded entry (the caller's buffer is left empty) and puts it at the head.
int der_dict_builder_push(der_dict_builder* builder, WipedBuffer* entry);

// The entry with that key, or null.
const WipedBuffer* der_dict_builder_find(const der_dict_builder* builder, const uint8_t* key);
// Removes the entry with that key; 0 also when there is none.
int der_dict_builder_remove(der_dict_builder* builder, const uint8_t* key);

inline constexpr int kDERValueWholeItem = 1;
// 1 when the key is present (mode kDERValueWholeItem: the whole value item and its encoded
// length; otherwise its content and content length); 0 when absent or malformed.
int der_dict_builder_get_value(const der_dict_builder* builder, const uint8_t* key, int mode,
                               const uint8_t** pointer, size_t* length);
int der_dict_builder_get_integer(const der_dict_builder* builder, const uint8_t* key,
                                 int64_t* value);

// Adds every entry of an encoded dictionary, replacing entries with the same key.
int der_dict_builder_merge(der_dict_builder* builder, const uint8_t* start, const uint8_t* end);
// Copies every entry of source into destination, replacing entries with the same key.
int der_dict_builder_copy(der_dict_builder* destination, const der_dict_builder* source);

int der_dict_builder_sort(der_dict_builder* builder);
// The dictionary as one SET in entry order; fails for an empty builder.
int der_dict_builder_encode(const der_dict_builder* builder, WipedBuffer* encoded);
size_t der_dict_builder_encoded_size(const der_dict_builder* builder);
bool der_dict_builder_is_empty(const der_dict_builder* builder);
// Wipes and frees every entry; -1 for a null builder.
int der_dict_builder_free(der_dict_builder* builder);

} // namespace lockvaultd
