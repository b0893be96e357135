// The connectivity daemons' messages: what every class shares, the reader's rules on odd
// input, and the payload types' names.
#include "TQDProtoTestSupport.h"
#include "connectivity/protobuf/TQDPayloadSendType.h"

#include <functional>
#include <gtest/gtest.h>

namespace connectivity {
namespace {

using platform::Dictionary;
using platform::Value;
using test::Bytes;
using test::fromHex;
using test::readInto;
using test::toHex;

// The fixture holds no state. It is instantiated for each entry of test::AllMessages, and these
// tests use just the entry's O type, the message class itself.
template <class P> class TQDProtoEveryMessageTest : public ::testing::Test {};
TYPED_TEST_SUITE(TQDProtoEveryMessageTest, test::AllMessages);

// Key 08 is field number 1 with wire type 0, so each class must keep version as field 1, a varint.
// A fresh message writes no bytes, since absent fields are left out.
TYPED_TEST(TQDProtoEveryMessageTest, VersionOneAloneIsTwoBytes) {
    typename TypeParam::O m;
    EXPECT_TRUE(m.data().empty());
    m.setVersion(1);
    EXPECT_EQ(toHex(m.data()), "08 01");
}

TYPED_TEST(TQDProtoEveryMessageTest, FailedParseLeavesEveryFieldAbsent) {
    using M = typename TypeParam::O;
    // Every field present, then a length running past the end.
    const auto table = M::fieldTable();
    // The input is built from the class's own field table, so a field added to a table is covered
    // here without changing the test.
    platform::protobuf::PBDataWriter w;
    for (const auto& f : table) {
        w.writeKey(f.number, f.type == platform::protobuf::PBFieldType::Bytes ||
                                     f.type == platform::protobuf::PBFieldType::String
                                 ? 2
                                 : 0);
        // This 1 is the value itself for a varint field and the length for a bytes or string
        // field. The 'x' that follows is below 128, so writing it as a varint gives exactly the
        // one payload byte.
        w.writeVarint(1);
        if (f.type == platform::protobuf::PBFieldType::Bytes ||
            f.type == platform::protobuf::PBFieldType::String)
            w.writeVarint('x');
    }
    Bytes bytes = w.takeData();
    // With an empty table the message would have no fields to clear and the checks below would
    // prove nothing.
    ASSERT_FALSE(bytes.empty());
    // 7a is field 15, length-delimited. It claims 5 bytes but one follows, so the parse fails
    // after the earlier fields were already read.
    bytes.insert(bytes.end(), {0x7a, 0x05, 0x01});
    M m;
    EXPECT_FALSE(readInto(m, bytes));
    // Equality with a fresh message shows that the fields read before the failure were cleared
    // too, not just the broken one.
    EXPECT_TRUE(m.isEqual(M()));
    EXPECT_FALSE(m.hasVersion());
    EXPECT_EQ(M::initWithData(bytes), nullptr);
}

TYPED_TEST(TQDProtoEveryMessageTest, CopiesAreEqualAndEqualHashes) {
    using M = typename TypeParam::O;
    M m;
    m.setVersion(1);
    auto copy = m.copy();
    EXPECT_TRUE(copy->isEqual(m));
    EXPECT_EQ(copy->hash(), m.hash());
    // A version contributes its value times 2654435761, and absent fields contribute nothing, so
    // version 1 alone gives the multiplier.
    EXPECT_EQ(m.hash(), 2654435761u);
    M other;
    m.copyTo(other);
    EXPECT_TRUE(other.isEqual(m));
    // Changing the copy must leave the original as it was, so the two now differ.
    copy->setVersion(2);
    EXPECT_FALSE(copy->isEqual(m));
}

// Two classes with the same single field are still different messages.
TEST(TQDProtoMessagesTest, EqualityNeedsExactlyTheSameClass) {
    TQDProtoDaemonStartedUp started;
    started.setVersion(1);
    TQDProtoFirstUnlockRequest request;
    request.setVersion(1);
    EXPECT_FALSE(started.isEqual(request));
    EXPECT_FALSE(request.isEqual(started));
    // The same comparison within one class succeeds, which shows that the class, not the field,
    // made the two above unequal.
    EXPECT_TRUE(started.isEqual(*started.copy()));
}

// Every field set gives one dictionary entry per field, named as the field.
TEST(TQDProtoMessagesTest, DictionaryFormKeysAndValues) {
    TQDProtoMessageRequest r;
    r.setVersion(1);
    r.setClientData(Bytes{1, 2});
    r.setExpectsResponse(true);
    // A field set to false still gets its entry: presence decides, not the value.
    r.setDictionaryMessage(false);
    r.setIsInUse(true);
    EXPECT_EQ(r.dictionaryRepresentation(), (Dictionary{{"version", Value(uint64_t(1))},
                                                        {"clientData", Value(platform::Data{1, 2})},
                                                        {"expectsResponse", Value(true)},
                                                        {"dictionaryMessage", Value(false)},
                                                        {"isInUse", Value(true)}}));

    // The cases use unrelated message classes, so each lambda builds its own message and returns
    // the Dictionary they have in common.
    struct Case {
        std::function<Dictionary()> make;
        Dictionary expected;
    };
    const Case cases[] = {
        {[] {
             TQDProtoMessageResponse m;
             m.setErrorCode(7007);
             return m.dictionaryRepresentation();
         },
         {{"errorCode", Value(uint64_t(7007))}}},
        {[] {
             TQDProtoDaemonClientsInformation m;
             // Empty data that was set counts as present and appears as an empty value. The last
             // case, with nothing set, gives an empty dictionary.
             m.setInformationData(Bytes{});
             return m.dictionaryRepresentation();
         },
         {{"informationData", Value(platform::Data{})}}},
        {[] {
             TQDProtoFirstUnlockState m;
             m.setFirstUnlocked(true);
             return m.dictionaryRepresentation();
         },
         {{"firstUnlocked", Value(true)}}},
        {[] {
             TQDProtoFirstUnlockAck m;
             m.setAcknowledgedState(false);
             return m.dictionaryRepresentation();
         },
         {{"acknowledgedState", Value(false)}}},
        {[] {
             TQDProtoTwinstartComplicationsStartedAck m;
             m.setSuccess(true);
             return m.dictionaryRepresentation();
         },
         {{"success", Value(true)}}},
        {[] {
             platform::tetherlink::TQDProtoUserInfoTransfer m;
             m.setTransferIdentifier("t");
             return m.dictionaryRepresentation();
         },
         {{"transferIdentifier", Value("t")}}},
        {[] { return TQDProtoApplicationContext().dictionaryRepresentation(); }, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.make(), c.expected);
}

TEST(TQDProtoMessagesTest, DescriptionIsTheObjectThenItsDictionary) {
    TQDProtoFirstUnlockState m;
    m.setFirstUnlocked(true);
    const std::string text = m.description();
    // The expected tail is rendered from the same dictionary, so the test does not depend on how
    // dictionaries are printed.
    const std::string dictionary = Value(m.dictionaryRepresentation()).description();
    // rfind with position 0 matches only at the start of the text. The digits after 0x are an
    // address that differs from run to run, so they are not compared.
    EXPECT_EQ(text.rfind("<connectivity::TQDProtoFirstUnlockState: 0x", 0), 0u) << text;
    // The 2 is the length of "> ", which separates the object part from the dictionary.
    EXPECT_EQ(text.substr(text.size() - dictionary.size() - 2), "> " + dictionary);
}

TEST(TQDProtoMessagesTest, HashIsTheXorOfTheFieldsContributions) {
    TQDProtoMessageRequest r;
    r.setVersion(2);
    // The product 5308871522 does not fit in 32 bits; the hash keeps the low 32, which are
    // 1013904226.
    EXPECT_EQ(r.hash(), uint32_t(2ull * 2654435761ull));
    r.setIsInUse(true);
    // A true bool contributes the multiplier once. With version 1 instead of 2 the two
    // contributions would be equal and cancel to 0.
    EXPECT_EQ(r.hash(), uint32_t(2ull * 2654435761ull) ^ 2654435761u);
    r.setExpectsResponse(false); // present but 0 adds nothing
    EXPECT_EQ(r.hash(), uint32_t(2ull * 2654435761ull) ^ 2654435761u);
    // The copy is taken before client data is set, so each message gets its own buffer and equal
    // hashes must come from the content.
    TQDProtoMessageRequest same = r;
    same.setClientData(Bytes{9});
    r.setClientData(Bytes{9});
    EXPECT_EQ(r.hash(), same.hash());
}

TEST(TQDProtoMessagesTest, ResponseWithoutOrWithZeroErrorCodeIsASuccess) {
    // In order: no error code, field 3 present with 0, and an empty field 2. errorCode() reads 0
    // in each, so callers need not tell absent from zero.
    const char* successes[] = {"08 01", "08 01 18 00", "08 01 12 00"};
    for (const char* hex : successes) {
        SCOPED_TRACE(hex);
        auto m = TQDProtoMessageResponse::initWithData(fromHex(hex));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->errorCode(), 0u);
    }
    // The varint d9 36 is 0x59 + (0x36 << 7) = 89 + 6912 = 7001.
    auto failed = TQDProtoMessageResponse::initWithData(fromHex("08 01 18 d9 36"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorCode(), 7001u);
}

// The reader on odd input, each case on a request (version, client data, three bools).
TEST(TQDProtoMessagesTest, ReaderRules) {
    struct Case {
        const char* name;
        const char* hex;
        bool reads;
        // This runs after failed reads as well, to look at what the message holds then.
        std::function<void(const TQDProtoMessageRequest&)> check;
    };
    // Keys of the known fields are 08 version, 12 client data, 18 expects response, 20 dictionary
    // message and 28 is in use. The low three bits are the wire type, so 1d is field 3 with type 5
    // and 10 is field 2 with type 0.
    const Case cases[] = {
        {"a bool sent as varint 2 reads true", "18 02 20 00", true,
         [](const auto& m) {
             EXPECT_TRUE(m.expectsResponse());
             EXPECT_TRUE(m.hasDictionaryMessage());
             EXPECT_FALSE(m.dictionaryMessage());
         }},
        {"a bool is read as a varint whatever the key's wire type", "1d 01", true,
         [](const auto& m) { EXPECT_TRUE(m.expectsResponse()); }},
        {"bytes are read length-delimited whatever the key's wire type", "10 02 61 62 08 01", true,
         [](const auto& m) {
             EXPECT_EQ(m.clientData(), (Bytes{0x61, 0x62}));
             EXPECT_EQ(m.version(), 1u);
         }},
        {"uint32 keeps the low 32 bits of a varint", "08 81 80 80 80 10", true,
         [](const auto& m) { EXPECT_EQ(m.version(), 1u); }},
        {"the has-flag is set even when the varint reads no value",
         "08 ff ff ff ff ff ff ff ff ff ff", true,
         [](const auto& m) {
             // All ten bytes have the continuation bit set, and a 64-bit varint has at most ten,
             // so no value results. The read still succeeds, unlike the truncated case below.
             EXPECT_TRUE(m.hasVersion());
             EXPECT_EQ(m.version(), 0u);
         }},
        {"unknown fields are skipped, fields around them keep their values",
         "08 01 30 05 3a 02 61 62 41 01 02 03 04 05 06 07 08 4d 01 02 03 04 5b 08 07 5c 28 01",
         true,
         [](const auto& m) {
             // Fields 6 to 9 cover varint, length-delimited, 64-bit and 32-bit skipping. Field 11
             // is a group holding 08 07, which must not overwrite version.
             EXPECT_EQ(m.version(), 1u);
             EXPECT_TRUE(m.isInUse());
             // Skipped fields are not kept, so writing the message again drops them.
             EXPECT_EQ(m.data(), fromHex("08 01 28 01"));
         }},
        {"an end-group key stops with success", "08 01 0c 18 01", true,
         [](const auto& m) {
             // 0c is an end-group key with no open group. Reading stops there, so the 18 01 after
             // it is never seen.
             EXPECT_EQ(m.version(), 1u);
             EXPECT_FALSE(m.hasExpectsResponse());
         }},
        {"a repeated field number overwrites", "08 01 12 01 61 08 02 12 01 62", true,
         [](const auto& m) {
             EXPECT_EQ(m.version(), 2u);
             // The second value replaces the first; bytes are not appended.
             EXPECT_EQ(m.clientData(), (Bytes{0x62}));
         }},
        {"an unknown wire type fails and leaves nothing", "08 01 3e 00", false,
         [](const auto& m) { EXPECT_FALSE(m.hasVersion()); }},
        {"a truncated value fails and leaves nothing", "08 01 18", false,
         [](const auto& m) {
             // Key 18 has no value after it. Version had been read by then and is cleared as well.
             EXPECT_FALSE(m.hasVersion());
             EXPECT_FALSE(m.hasExpectsResponse());
         }},
        {"an empty message reads with nothing set", "", true,
         [](const auto& m) { EXPECT_TRUE(m.data().empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQDProtoMessageRequest m;
        const Bytes bytes = fromHex(c.hex);
        platform::protobuf::PBDataReader r(bytes);
        // The read function is called directly because initWithData returns null on failure, which
        // would leave no message to check.
        EXPECT_EQ(TQDProtoMessageRequestReadFrom(m, r), c.reads);
        c.check(m);
    }
}

TEST(TQDProtoMessagesTest, CopyAndMergeTakePresentFieldsOnly) {
    TQDProtoMessageResponse from;
    from.setErrorCode(7013);
    TQDProtoMessageResponse into;
    into.setVersion(1);
    into.setClientData(Bytes{1});
    into.mergeFrom(from);
    EXPECT_EQ(into.version(), 1u);
    EXPECT_EQ(into.clientData(), Bytes{1});
    EXPECT_EQ(into.errorCode(), 7013u);
    TQDProtoMessageResponse target;
    // copyTo does not reset its target: a field absent in the source keeps the value it had there.
    target.setDictionaryMessage(true);
    from.copyTo(target);
    EXPECT_TRUE(target.dictionaryMessage());
    EXPECT_EQ(target.errorCode(), 7013u);
}

TEST(TQDProtoMessagesTest, PayloadSendTypeNames) {
    struct Case {
        // The type is 64 bits wide, so 65537, whose low 16 bits are 1, must give UNKNOWN and not
        // Request.
        int64_t type;
        const char* name;
    };
    const Case cases[] = {
        {0, "UNKNOWN"},
        {1, "Request"},
        {2, "Response"},
        {3, "ApplicationContext"},
        {4, "DaemonStarted"},
        {5, "DaemonsClientsInformation"},
        {6, "UNKNOWN"},
        {7, "UNKNOWN"},
        {8, "UNKNOWN"},
        {9, "UserInfoComplication"},
        {10, "FirstUnlockState"},
        {11, "FirstUnlockRequest"},
        {12, "FirstUnlockAck"},
        {13, "UNKNOWN"},
        {14, "UNKNOWN"},
        {15, "TwinstartComplicationsStarted"},
        {16, "TwinstartComplicationsStartedAck"},
        {17, "UNKNOWN"},
        {-1, "UNKNOWN"},
        {65536 + 1, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(descriptionFromPayloadSendType(c.type), c.name);
    }
    const auto table = TQDPayloadSendTypeTable();
    // The table has a row for each type from 1 to 16 in order, including those named UNKNOWN such
    // as 6 and 13. Type 0 has no row.
    ASSERT_EQ(table.size(), 16u);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].type, i + 1);
}

} // namespace
} // namespace connectivity
