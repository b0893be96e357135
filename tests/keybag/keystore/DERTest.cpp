/*
 * Pins the DER encoder, the dictionary builder and the dictionary walkers to exact bytes. The
 * helpers entry and set build the expected wire form by hand, a SET of SEQUENCE{key, value}, so
 * the code under test is not compared with itself. Builder tests add entries, encode them and
 * compare; walker tests start from hand-made and often damaged bytes and check how far the walk
 * gets. Pointers handed out by the walkers point into the input, so the encoded vector has to
 * outlive them.
 */
#include "keybag/keystore/DER.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lockvaultd {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes into a plain vector, which gtest can compare and print.
Bytes bytesOf(const WipedBuffer& b) {
    return Bytes(b.data(), b.end());
}

// The ASSERT macros need a void function, so a failed encode is only recorded here and the caller
// goes on with whatever is in out.
Bytes encode(der_dict_builder& builder) {
    WipedBuffer out;
    EXPECT_EQ(der_dict_builder_encode(&builder, &out), 0);
    return bytesOf(out);
}

// An entry SEQUENCE{key, value} as the wire has it.
Bytes entry(const uint8_t* key, const Bytes& value) {
    // A key constant is itself a complete encoded string item, so der_key_size spans tag, length
    // and characters. With kKey_pd from below and the value 01 01 01 the content is 4 + 3 = 7
    // bytes, and the entry reads 30 07 0C 02 70 64 01 01 01. The single length byte holds only for
    // contents under 128 bytes.
    Bytes content(key, key + der_key_size(key));
    content.insert(content.end(), value.begin(), value.end());
    Bytes out = {0x30, uint8_t(content.size())};
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Joins the entries in the order given and does not sort. Tests of the encoder must therefore list
// them in key order, while walker tests use this freedom for duplicates and odd orders. The length
// is again one byte, so the entries together must stay under 128 bytes.
Bytes set(const std::vector<Bytes>& entries) {
    Bytes content;
    for (const auto& e : entries)
        content.insert(content.end(), e.begin(), e.end());
    Bytes out = {0x31, uint8_t(content.size())};
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

TEST(DERIntegerTest, EncodesMinimalTwosComplementAndDecodesBack) {
    struct Case {
        const char* name;
        int64_t value;
        Bytes content;
    };
    // The top bit of the first byte is the sign. 128 therefore needs a leading 00, since 80 alone
    // means -128, and -129 needs FF 7F because one byte ends at -128. In the "eight bytes" case
    // the leading 00 has to stay for the same reason: the byte after it is 80.
    const Case cases[] = {
        {"zero", 0, {0x00}},
        {"127", 127, {0x7F}},
        {"128", 128, {0x00, 0x80}},
        {"256", 256, {0x01, 0x00}},
        {"-1", -1, {0xFF}},
        {"-128", -128, {0x80}},
        {"-129", -129, {0xFF, 0x7F}},
        {"eight bytes", 0x0080000000000000LL, {0x00, 0x80, 0, 0, 0, 0, 0, 0}},
        {"max", INT64_MAX, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"min", INT64_MIN, {0x80, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        der_dict_builder builder;
        ASSERT_EQ(der_dict_builder_add_int64(&builder, kDERKey_gp, c.value), 0);
        Bytes value = {0x02, uint8_t(c.content.size())};
        value.insert(value.end(), c.content.begin(), c.content.end());
        EXPECT_EQ(encode(builder), set({entry(kDERKey_gp, value)}));
        // The value is read back twice, once from the bare item and once by key from the builder,
        // where 1 means found.
        EXPECT_EQ(der_decode_integer(value.data(), value.data() + value.size()), c.value);
        int64_t read = 0;
        EXPECT_EQ(der_dict_builder_get_integer(&builder, kDERKey_gp, &read), 1);
        EXPECT_EQ(read, c.value);
    }
}

TEST(DERIntegerTest, OutOfRangeOrForeignItemsDecodeAsZero) {
    struct Case {
        const char* name;
        Bytes item;
    };
    // The first item has more content than an int64_t holds, and the last declares four bytes but
    // carries one. Each answers 0, which is also a valid stored number, so a caller of
    // der_decode_integer cannot tell a bad item from a real zero.
    const Case cases[] = {
        {"nine bytes", {0x02, 9, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no bytes", {0x02, 0}},
        {"octet string", {0x04, 1, 0x05}},
        {"overruns end", {0x02, 4, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(der_decode_integer(c.item.data(), c.item.data() + c.item.size()), 0);
    }
}

TEST(DERBooleanTest, TrueOnlyForOneNonZeroByte) {
    struct Case {
        const char* name;
        Bytes item;
        bool expected;
    };
    // Strict DER writes true as FF, but this decoder takes any single non-zero byte, and the
    // builder itself writes 01. Length and tag still count: two bytes, or an integer 1, are false.
    const Case cases[] = {
        {"true", {0x01, 1, 0x01}, true},     {"any non-zero", {0x01, 1, 0x7F}, true},
        {"false", {0x01, 1, 0x00}, false},   {"two bytes", {0x01, 2, 0x01, 0x01}, false},
        {"integer", {0x02, 1, 0x01}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(der_decode_boolean(c.item.data(), c.item.data() + c.item.size()), c.expected);
    }
}

TEST(DERKeyOrderTest, ByteOrderFirstThenShorterFirst) {
    struct Case {
        const char* name;
        Bytes a;
        Bytes b;
        int expected;
    };
    // The length byte is not compared ahead of the characters: "gp" sorts before "p" although it
    // is longer, because g is less than p. Length decides only when one key is a prefix of the
    // other, as with p and pd. A malformed key gives -3, which is negative too, so a test of the
    // sign alone would take it for "less".
    const Case cases[] = {
        {"gp before p", {0x0C, 2, 'g', 'p'}, {0x0C, 1, 'p'}, -1},
        {"p before pd", {0x0C, 1, 'p'}, {0x0C, 2, 'p', 'd'}, -1},
        {"pd after p", {0x0C, 2, 'p', 'd'}, {0x0C, 1, 'p'}, 1},
        {"equal", {0x0C, 2, 's', 's'}, {0x0C, 2, 's', 's'}, 0},
        {"tag first", {0x04, 1, 'z'}, {0x0C, 1, 'a'}, -1},
        {"malformed", {0x0C, 5, 'p'}, {0x0C, 1, 'p'}, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(der_key_compare(c.a.data(), c.a.data() + c.a.size(), c.b.data(),
                                  c.b.data() + c.b.size()),
                  c.expected);
    }
}

TEST(DERDictBuilderTest, EncodesEntriesInKeyOrderWhateverTheOrderAdded) {
    static const uint8_t kKey_pd[] = {0x0C, 2, 'p', 'd'};
    der_dict_builder builder;
    // Added as p, pd, gp and expected as gp, p, pd: the encoded form does not depend on the order
    // of the calls.
    ASSERT_EQ(der_dict_builder_add_data(&builder, kDERKey_p, "ab", 2), 0);
    ASSERT_EQ(der_dict_builder_add_bool(&builder, kKey_pd, 1), 0);
    ASSERT_EQ(der_dict_builder_add_int64(&builder, kDERKey_gp, 30), 0);
    Bytes expected = set({entry(kDERKey_gp, {0x02, 1, 30}), entry(kDERKey_p, {0x04, 2, 'a', 'b'}),
                          entry(kKey_pd, {0x01, 1, 0x01})});
    EXPECT_EQ(encode(builder), expected);
    EXPECT_EQ(der_dict_builder_encoded_size(&builder), expected.size());

    // Sorting also reorders the builder's own list. Each element of that list is a complete
    // encoded SEQUENCE, which is why it can be compared with entry().
    ASSERT_EQ(der_dict_builder_sort(&builder), 0);
    const WipedBuffer& first = builder.entries.front();
    EXPECT_EQ(Bytes(first.data(), first.end()), entry(kDERKey_gp, {0x02, 1, 30}));
}

TEST(DERDictBuilderTest, EmptyOrNullBuildersFail) {
    der_dict_builder builder;
    WipedBuffer out;
    // An empty builder is an error and does not encode as an empty SET, 31 00.
    EXPECT_EQ(der_dict_builder_encode(&builder, &out), -1);
    EXPECT_TRUE(der_dict_builder_is_empty(&builder));
    EXPECT_EQ(der_dict_builder_encoded_size(nullptr), 0u);
    EXPECT_EQ(der_dict_builder_free(nullptr), -1);
    EXPECT_EQ(der_dict_builder_add_data(nullptr, kDERKey_p, "x", 1), -1);
    EXPECT_EQ(der_dict_builder_add_dict(&builder, kDERKey_p, &builder), -1); // nothing to nest
    EXPECT_EQ(der_dict_builder_add_string(&builder, kDERKey_p, nullptr), -1);
    WipedBuffer empty;
    EXPECT_EQ(der_dict_builder_push(&builder, &empty), -1);
    // None of the refused calls above left a partial entry behind.
    EXPECT_TRUE(der_dict_builder_is_empty(&builder));
}

TEST(DERDictBuilderTest, AddTwiceKeepsBothMergeReplaces) {
    der_dict_builder builder;
    // Adding does not look for an existing key, so gp is now held twice, as 1 and as 2.
    ASSERT_EQ(der_dict_builder_add_int64(&builder, kDERKey_gp, 1), 0);
    ASSERT_EQ(der_dict_builder_add_int64(&builder, kDERKey_gp, 2), 0);
    EXPECT_EQ(std::distance(builder.entries.begin(), builder.entries.end()), 2);

    Bytes incoming = set({entry(kDERKey_gp, {0x02, 1, 9}), entry(kDERKey_sr, {0x02, 1, 7})});
    // The merge drops both old gp entries in favour of the single 9 and takes in sr as a new key.
    // The result can be compared with the incoming bytes directly because those already list gp
    // before sr.
    ASSERT_EQ(der_dict_builder_merge(&builder, incoming.data(), incoming.data() + incoming.size()),
              0);
    EXPECT_EQ(encode(builder), incoming);

    der_dict_builder copy;
    ASSERT_EQ(der_dict_builder_add_int64(&copy, kDERKey_sr, 100), 0);
    // The destination comes first. Its earlier sr of 100 must not survive; the encoded copy has
    // the 7 from the source.
    ASSERT_EQ(der_dict_builder_copy(&copy, &builder), 0);
    EXPECT_EQ(encode(copy), incoming);

    EXPECT_EQ(der_dict_builder_remove(&copy, kDERKey_gp), 0);
    EXPECT_EQ(der_dict_builder_find(&copy, kDERKey_gp), nullptr);
    EXPECT_EQ(der_dict_builder_remove(&copy, kDERKey_gp), 0); // absent is fine
    EXPECT_EQ(encode(copy), set({entry(kDERKey_sr, {0x02, 1, 7})}));
}

TEST(DERDictBuilderTest, ValuesComeBackWholeOrAsContent) {
    der_dict_builder inner;
    ASSERT_EQ(der_dict_builder_add_int64(&inner, kDERKey_ses, 3), 0);
    der_dict_builder builder;
    ASSERT_EQ(der_dict_builder_add_string(&builder, kDERKey_sert, "tok"), 0);
    ASSERT_EQ(der_dict_builder_add_dict(&builder, kDERKey_sb, &inner), 0);

    const uint8_t* p = nullptr;
    size_t length = 0;
    // With kDERValueWholeItem the answer includes the header, five bytes for "tok"; with 0 it is
    // the three characters alone. A key that is absent, as kDERKey_ss below, answers 0 and not a
    // negative error.
    ASSERT_EQ(der_dict_builder_get_value(&builder, kDERKey_sert, kDERValueWholeItem, &p, &length),
              1);
    EXPECT_EQ(Bytes(p, p + length), (Bytes{0x0C, 3, 't', 'o', 'k'}));
    ASSERT_EQ(der_dict_builder_get_value(&builder, kDERKey_sert, 0, &p, &length), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), length), "tok");
    EXPECT_EQ(der_dict_builder_get_value(&builder, kDERKey_ss, 0, &p, &length), 0);

    Bytes encoded = encode(builder);
    const uint8_t* nested = nullptr;
    const uint8_t* end = encoded.data() + encoded.size();
    // The nested SET has its own length, so the end of the outer buffer is a sufficient limit for
    // the search inside it.
    ASSERT_EQ(der_dict_find(kDERKey_sb, &nested, encoded.data(), end), 1);
    int64_t slot = 0;
    EXPECT_EQ(der_dict_find_integer(kDERKey_ses, &slot, nested, end), 1);
    EXPECT_EQ(slot, 3);
    const uint8_t* data = nullptr;
    EXPECT_EQ(der_dict_find_data(kDERKey_sert, &data, &length, encoded.data(), end), 0)
        << "a string is not data";
}

TEST(DERDictWalkTest, TruncatedThirdEntryKeepsTheFirstTwo) {
    Bytes whole = set({entry(kDERKey_ss, {0x02, 1, 1}), entry(kDERKey_sls, {0x02, 1, 2}),
                       entry(kDERKey_sb, {0x02, 2, 0x01, 0x00})});
    // Cuts off the two content bytes of the last integer. The outer SET and the third SEQUENCE
    // still declare their full lengths, so the walk has to hand out the complete entries before it
    // meets the damage, and must not reject the whole dictionary at its header.
    Bytes truncated(whole.begin(), whole.end() - 2);
    der_find_many_entry entries[] = {{kDERKey_ss}, {kDERKey_sls}, {kDERKey_sb}};
    // The fields are the number of wanted keys, the number found so far, the duplicate flag and
    // the array to fill. The value pointers start as null and stay so for keys that are not
    // reached.
    der_find_many_context context{3, 0, false, entries};
    der_dict_find_many(&context, truncated.data(), truncated.data() + truncated.size());
    EXPECT_EQ(context.found, 2u);
    EXPECT_FALSE(context.duplicate);
    const uint8_t* end = truncated.data() + truncated.size();
    ASSERT_NE(entries[0].value, nullptr);
    ASSERT_NE(entries[1].value, nullptr);
    EXPECT_EQ(entries[2].value, nullptr);
    EXPECT_EQ(der_decode_integer(entries[0].value, end), 1);
    EXPECT_EQ(der_decode_integer(entries[1].value, end), 2);
}

TEST(DERDictWalkTest, WantedKeyTwiceStopsAndReportsDuplicate) {
    // The second ss is placed ahead of sr on purpose. The walk keeps the first value, 1 and not 5,
    // counts the key once and never gets to sr.
    Bytes dict = set({entry(kDERKey_ss, {0x02, 1, 1}), entry(kDERKey_ss, {0x02, 1, 5}),
                      entry(kDERKey_sr, {0x02, 1, 9})});
    der_find_many_entry entries[] = {{kDERKey_ss}, {kDERKey_sr}};
    der_find_many_context context{2, 0, false, entries};
    der_dict_find_many(&context, dict.data(), dict.data() + dict.size());
    EXPECT_TRUE(context.duplicate);
    EXPECT_EQ(context.found, 1u);
    EXPECT_EQ(der_decode_integer(entries[0].value, dict.data() + dict.size()), 1);
    EXPECT_EQ(entries[1].value, nullptr) << "the walk stopped at the duplicate";
}

TEST(DERDictWalkTest, StopsAtMalformedEntriesAndNeverOverruns) {
    struct Case {
        const char* name;
        Bytes dict;
        size_t visited;
    };
    // A bad entry ends the walk and is not skipped: in "key not a string" the good entry after it
    // is not visited either. In the trailing bytes case the value is 05 00, and one more 00
    // remains inside the SEQUENCE. The last case lists p before gp, so the walk does not insist on
    // key order.
    const Case cases[] = {
        {"not a set", {0x30, 0}, 0},
        {"entry not a sequence", set({{0x04, 1, 0}}), 0},
        {"key not a string", set({{0x30, 3, 0x04, 1, 'p'}, entry(kDERKey_p, {0x05, 0})}), 0},
        {"trailing bytes after the value", set({{0x30, 6, 0x0C, 1, 'p', 0x05, 0, 0}}), 0},
        {"value overruns the entry", set({{0x30, 5, 0x0C, 1, 'p', 0x04, 5}}), 0},
        {"two good entries", set({entry(kDERKey_p, {0x05, 0}), entry(kDERKey_gp, {0x05, 0})}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t visited = 0;
        der_dict_iterate(c.dict.data(), c.dict.data() + c.dict.size(),
                         [&](const uint8_t*, const uint8_t*, const uint8_t*) {
                             ++visited;
                             // A non-zero answer asks for the next entry.
                             return 1;
                         });
        EXPECT_EQ(visited, c.visited);
    }
}

TEST(DERPrimitivesTest, HeadersLongLengthsAndFixedReads) {
    // A 300-byte octet string takes a two-byte long-form length.
    Bytes body(300, 0xAB);
    Bytes buffer(400);
    // Encoding runs backwards from the end of the buffer and returns where the item starts. Here 4
    // header bytes and 300 of content put the start at offset 400 - 304 = 96.
    uint8_t* start = der_encode_body(kDERTagOctetString, body.data(), body.size(), buffer.data(),
                                     buffer.data() + buffer.size());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(size_t(buffer.data() + buffer.size() - start),
              der_sizeof_item(kDERTagOctetString, 300));
    // 82 says that two length bytes follow, and 01 2C is 300.
    EXPECT_EQ(Bytes(start, start + 4), (Bytes{0x04, 0x82, 0x01, 0x2C}));
    size_t length = 0;
    const uint8_t* content = nullptr;
    EXPECT_EQ(der_decode_tl_any(kDERTagOctetString, &length, &content, start,
                                buffer.data() + buffer.size()),
              buffer.data() + buffer.size());
    EXPECT_EQ(length, 300u);
    EXPECT_EQ(der_encode_body(kDERTagOctetString, body.data(), body.size(), buffer.data(),
                              buffer.data() + 100),
              nullptr)
        << "does not fit";

    Bytes sixteen = {0x04, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t token[16] = {};
    // A fixed read wants exactly the size asked for. The same 16-byte item read as 15 fails below
    // and is not cut short.
    EXPECT_NE(der_decode_fixed(kDERTagOctetString, token, 16, sixteen.data(),
                               sixteen.data() + sixteen.size()),
              nullptr);
    EXPECT_EQ(token[15], 16);
    EXPECT_EQ(der_decode_fixed(kDERTagOctetString, token, 15, sixteen.data(),
                               sixteen.data() + sixteen.size()),
              nullptr);

    uint64_t u = 0;
    // The leading 00 keeps 255 positive. The other item, a lone 80, is -128 and is refused by the
    // unsigned reader.
    Bytes positive = {0x02, 2, 0x00, 0xFF};
    Bytes negative = {0x02, 1, 0x80};
    EXPECT_NE(der_decode_unsigned(kDERTagInteger, &u, positive.data(), positive.data() + 4),
              nullptr);
    EXPECT_EQ(u, 255u);
    EXPECT_EQ(der_decode_unsigned(kDERTagInteger, &u, negative.data(), negative.data() + 3),
              nullptr);

    Bytes sequence = {0x30, 6, 0x02, 1, 1, 0x02, 1, 2};
    std::vector<int64_t> elements;
    EXPECT_TRUE(der_array_iterate(sequence.data(), sequence.data() + sequence.size(),
                                  [&](const uint8_t* e, const uint8_t* end) {
                                      elements.push_back(der_decode_integer(e, end));
                                      return 1;
                                  }));
    EXPECT_EQ(elements, (std::vector<int64_t>{1, 2}));
}

TEST(DERPrimitivesTest, HighTagNumbersRoundTrip) {
    // Tag numbers from 31 up do not fit in the first byte. BF is the context class 80, the
    // constructed bit 20 and the marker 1F; the number follows in groups of seven bits, 200 = 1 *
    // 128 + 72, giving 81 48. The last 00 is the length.
    const der_tag_t tag = kDERClassContextSpecific | kDERConstructed | 200;
    Bytes buffer(16);
    uint8_t* start = der_encode_tag_len(tag, 0, buffer.data(), buffer.data() + buffer.size());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(Bytes(start, buffer.data() + buffer.size()), (Bytes{0xBF, 0x81, 0x48, 0x00}));
    der_tag_t decoded = 0;
    // Starts at a wrong value, so the 0 expected below must have been written by the decoder.
    size_t length = 99;
    EXPECT_NE(der_decode_tag_len(&decoded, &length, start, buffer.data() + buffer.size()), nullptr);
    EXPECT_EQ(decoded, tag);
    EXPECT_EQ(length, 0u);
}

} // namespace
} // namespace lockvaultd
