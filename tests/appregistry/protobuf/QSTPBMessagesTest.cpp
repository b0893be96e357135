// The app registry messages: the cases the sync relies on, and the reader's and operations'
// rules.
#include "QSTPBTestSupport.h"
#include "appregistry/protobuf/QSTPBProtoBuffMessage.h"

#include <functional>
#include <gtest/gtest.h>

namespace appregistry {
namespace {

using platform::Dictionary;
using platform::Value;
using test::Bytes;
using test::bytesOf;
using test::fromHex;
using test::readInto;
using test::toHex;

// What the wrapper builder makes for an app without tags, store metadata or localizations.
static QSTPBApplicationWrapper plainWrapper() {
    QSTPBApplicationWrapper w;
    w.setSyncId("com.velbin.clock");
    w.setSparsePlistData(bytesOf("bpl"));
    w.setSequenceNumber(7);
    w.setRunbookBundleType("User");
    auto state = std::make_shared<QSTPBApplicationStateWrapper>();
    // Set to false and not left out: a flag that is present is written even when false, which
    // gives the 08 00 10 00 at the end of the bytes below.
    state->setIsRestricted(false);
    state->setIsRemovedSystemApp(false);
    w.setAppState(state);
    return w;
}

// A key byte is the field number times 8 plus the wire type: 12 is field 2 with a length, 38 is
// field 7 as a varint, 5a is field 11 with a length. The 10 after the first key is the 16
// characters of the syncId. The whole comes to 37 bytes, a length that the envelope test below
// repeats as 25 hex.
static constexpr const char* kPlainWrapperHex =
    "12 10 63 6f 6d 2e 76 65 6c 62 69 6e 2e 63 6c 6f 63 6b " // 2 syncId
    "1a 03 62 70 6c "                                        // 3 sparsePlistData
    "38 07 "                                                 // 7 sequenceNumber
    "42 04 55 73 65 72 "                                     // 8 runbookBundleType
    "5a 04 08 00 10 00";                                     // 11 appState, both flags

TEST(QSTPBMessagesTest, PlainWrapperWritesFieldsTwoThreeSevenEightElevenInOrder) {
    // Going through fromHex and toHex evens out the spacing, and a mismatch is then shown as
    // readable hex.
    EXPECT_EQ(toHex(plainWrapper().data()), toHex(fromHex(kPlainWrapperHex)));
}

TEST(QSTPBMessagesTest, WorkspaceMetadataAnswersItsSequenceNumberAsSyncId) {
    QSTPBWorkspaceMetadata m;
    m.setSequenceNumber(42);
    m.setUUID("0E6A3A52-8C67-4B4D-9D0A-1C2F6F9A7B10");
    // The identifier is the sequence number in decimal; the UUID set above plays no part in it.
    EXPECT_EQ(m.syncId(), "42");
    EXPECT_EQ(m.objectIdentifier(), "42");
    EXPECT_EQ(m.sequencer(), 0);
    EXPECT_EQ(m.changeType(), platform::kz::KZChangeType::Add);
}

TEST(QSTPBMessagesTest, PayloadsAnswerTheirChangeObjectQuestions) {
    QSTPBApplicationWrapper w = plainWrapper();
    EXPECT_EQ(w.syncId(), "com.velbin.clock");
    EXPECT_EQ(w.objectIdentifier(), "com.velbin.clock");
    EXPECT_EQ(w.sequencer(), 0);
    EXPECT_EQ(w.changeType(), platform::kz::KZChangeType::Add);

    QSTPBPeekcardWrapper p;
    p.setAppID("com.velbin.clock");
    p.setPeekcardID("card-1");
    // The card's own id is the answer, not the app's, although both are set.
    EXPECT_EQ(p.syncId(), "card-1");
    EXPECT_EQ(p.objectIdentifier(), "card-1");
    EXPECT_EQ(p.sequencer(), 0);
    EXPECT_EQ(p.changeType(), platform::kz::KZChangeType::Add);
}

TEST(QSTPBMessagesTest, UnknownLengthDelimitedFieldBeforeTheWrapperIsSkipped) {
    // 3a 03 opens field 7, which the envelope does not know, with three bytes to skip. 0a 25 then
    // opens field 1 with 37 bytes, exactly the plain wrapper, so this length has to follow any
    // change to that wrapper.
    const Bytes bytes = fromHex(std::string("3a 03 78 79 7a 0a 25 ") + kPlainWrapperHex);
    QSTPBProtoBuffMessage envelope;
    ASSERT_TRUE(readInto(envelope, bytes));
    ASSERT_TRUE(envelope.hasApplicationWrapper());
    EXPECT_TRUE(envelope.applicationWrapper()->isEqual(plainWrapper()));
}

TEST(QSTPBMessagesTest, TruncatedEmbeddedWrapperFailsTheEnvelopeAndLeavesNothing) {
    // The window claims 0x25 bytes; only the first field follows.
    const Bytes bytes = fromHex("12 02 08 05 0a 25 12 10 63 6f 6d");
    QSTPBProtoBuffMessage envelope;
    platform::protobuf::PBDataReader reader(bytes);
    EXPECT_FALSE(QSTPBProtoBuffMessageReadFrom(envelope, reader));
    EXPECT_FALSE(envelope.hasApplicationWrapper());
    // The metadata in front of the cut was whole, 12 02 08 05 being field 2 with sequence number
    // 5. A failed read must not leave even that behind.
    EXPECT_FALSE(envelope.hasWorkspaceMetadata());

    // Cut inside the embedded message's own field.
    const Bytes inner = fromHex("0a 06 12 10 63 6f 6d 2e");
    QSTPBProtoBuffMessage again;
    EXPECT_FALSE(readInto(again, inner));
    EXPECT_FALSE(again.hasApplicationWrapper());
}

TEST(QSTPBMessagesTest, AbsentAndZeroSequenceNumberDiffer) {
    QSTPBApplicationWrapper absent = plainWrapper();
    // Presence is kept apart from the value, so a field that is absent does not equal one set to
    // 0. Both directions are asked because isEqual runs on a different object each time.
    absent.setHasSequenceNumber(false);
    QSTPBApplicationWrapper zero = plainWrapper();
    zero.setSequenceNumber(0);
    EXPECT_FALSE(absent.isEqual(zero));
    EXPECT_FALSE(zero.isEqual(absent));
}

TEST(QSTPBMessagesTest, MergingTwoTagsIntoOneLeavesThree) {
    QSTPBApplicationWrapper into;
    into.addAppTags("a");
    QSTPBApplicationWrapper from;
    from.addAppTags("b");
    from.addAppTags("c");
    // Lists are appended in order, the target's own items first.
    into.mergeFrom(from);
    ASSERT_EQ(into.appTagsCount(), 3u);
    EXPECT_EQ(*into.appTags(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QSTPBMessagesTest, ReaderFunctionsAgreeWithReadFrom) {
    const Bytes bytes = fromHex(kPlainWrapperHex);
    QSTPBApplicationWrapper a;
    platform::protobuf::PBDataReader r(bytes);
    ASSERT_TRUE(QSTPBApplicationWrapperReadFrom(a, r));
    EXPECT_TRUE(a.isEqual(plainWrapper()));

    QSTPBApplicationStateWrapper s;
    const Bytes stateBytes = fromHex("08 01 10 00");
    platform::protobuf::PBDataReader rs(stateBytes);
    ASSERT_TRUE(QSTPBApplicationStateWrapperReadFrom(s, rs));
    EXPECT_TRUE(s.isRestricted());
    // A 00 on the wire makes the flag present and false, which is not the same as leaving it out.
    EXPECT_TRUE(s.hasIsRemovedSystemApp());
    EXPECT_FALSE(s.isRemovedSystemApp());
}

// One rule of the reader or of the generated operations, checked on its own message.
struct Rule {
    const char* name;
    // Builds its own messages, so the rules depend neither on one another nor on their order in
    // the table.
    std::function<void()> check;
};

static std::shared_ptr<QSTPBLocalizationInfo>
localization(const char* name, std::vector<std::string> keys, std::vector<std::string> values) {
    auto l = std::make_shared<QSTPBLocalizationInfo>();
    l->setLocalization(std::string(name));
    for (auto& k : keys)
        l->addKey(k);
    for (auto& v : values)
        l->addLocalizedValue(v);
    return l;
}

static const Rule kRules[] = {
    {"an end-group key ends the message with success",
     [] {
         QSTPBApplicationWrapper w;
         // 0c is an end-group key, field 1 with wire type 4. Reading stops there and succeeds, so
         // the sequence number in 38 05 is not reached.
         EXPECT_TRUE(readInto(w, fromHex("12 01 61 0c 38 05")));
         EXPECT_EQ(w.syncId(), "a");
         EXPECT_FALSE(w.hasSequenceNumber());
     }},
    {"a second singular embedded message replaces the first",
     [] {
         QSTPBApplicationWrapper w;
         // Two appState fields with one flag each. The second object takes the place of the first,
         // so isRestricted is gone; mergeFrom, tested further down, would have kept both flags.
         ASSERT_TRUE(readInto(w, fromHex("5a 02 08 01 5a 02 10 01")));
         ASSERT_TRUE(w.hasAppState());
         EXPECT_FALSE(w.appState()->hasIsRestricted());
         EXPECT_TRUE(w.appState()->isRemovedSystemApp());
     }},
    {"a repeated string is appended, a repeated message too",
     [] {
         QSTPBApplicationWrapper w;
         // Tags (62) and localizations (22) are interleaved, yet each list keeps its own order.
         // The first localization holds an empty string and the second, 22 00, is an empty
         // message; both are counted.
         ASSERT_TRUE(readInto(w, fromHex("62 01 61 22 02 0a 00 62 01 62 22 00")));
         EXPECT_EQ(*w.appTags(), (std::vector<std::string>{"a", "b"}));
         ASSERT_EQ(w.infoPlistLocalizationsCount(), 2u);
         EXPECT_EQ(w.infoPlistLocalizationsAtIndex(0)->localization(), std::string());
     }},
    {"a repeated scalar field number overwrites",
     [] {
         QSTPBWorkspaceMetadata m;
         ASSERT_TRUE(readInto(m, fromHex("08 05 08 09")));
         EXPECT_EQ(m.sequenceNumber(), 9u);
     }},
    {"a non-zero varint is a true bool",
     [] {
         QSTPBApplicationStateWrapper s;
         // 80 01 is the varint 128, whose lowest seven bits are zero, so the whole value has to be
         // read before it is compared with zero.
         ASSERT_TRUE(readInto(s, fromHex("08 02 10 80 01")));
         EXPECT_TRUE(s.isRestricted());
         EXPECT_TRUE(s.isRemovedSystemApp());
     }},
    {"unknown fields are dropped on write",
     [] {
         QSTPBApplicationWrapper w;
         // f8 01 is the key of field 31 with a varint, and 6d that of field 13 with four fixed
         // bytes. Each is stepped over by the size its wire type gives, and only field 2 is
         // written again.
         ASSERT_TRUE(readInto(w, fromHex("f8 01 05 12 01 61 6d 01 02 03 04")));
         EXPECT_EQ(toHex(w.data()), "12 01 61");
     }},
    {"a failed skip fails the message and leaves every field absent",
     [] {
         QSTPBApplicationWrapper w;
         // 6a is the unknown field 13, which claims five bytes and has one. The syncId and
         // sequence number were read before that and are still not kept.
         EXPECT_FALSE(readInto(w, fromHex("12 01 61 38 05 6a 05 01")));
         EXPECT_FALSE(w.hasSyncId());
         EXPECT_FALSE(w.hasSequenceNumber());
         EXPECT_TRUE(w.data().empty());
     }},
    {"copyTo: leaves the target's list alone when the source's is empty",
     [] {
         QSTPBApplicationWrapper from;
         from.setSyncId("b");
         from.setAppTags(std::vector<std::string>{});
         QSTPBApplicationWrapper to;
         to.setSyncId("a");
         to.addAppTags("kept");
         // The source's list is present but empty, which leaves "kept" in place. Once it has an
         // item, the copy below replaces the target's list and does not append to it.
         from.copyTo(to);
         EXPECT_EQ(to.syncId(), "b");
         EXPECT_EQ(*to.appTags(), (std::vector<std::string>{"kept"}));
         from.addAppTags("x");
         from.copyTo(to);
         EXPECT_EQ(*to.appTags(), (std::vector<std::string>{"x"}));
     }},
    {"copyWithZone: copies embedded messages, not shares them",
     [] {
         QSTPBApplicationWrapper w = plainWrapper();
         auto copy = std::static_pointer_cast<QSTPBApplicationWrapper>(w.copyWithZone());
         EXPECT_TRUE(copy->isEqual(w));
         // Compares pointers: the contents are equal, but the copy has a state object of its own,
         // so the change to the original's flag must not show in it.
         EXPECT_NE(copy->appState(), w.appState());
         w.appState()->setIsRestricted(true);
         EXPECT_FALSE(copy->appState()->isRestricted());
     }},
    {"mergeFrom: merges an embedded message into this one's",
     [] {
         QSTPBApplicationWrapper into;
         into.setAppState(std::make_shared<QSTPBApplicationStateWrapper>());
         into.appState()->setIsRestricted(true);
         QSTPBApplicationWrapper from;
         from.setAppState(std::make_shared<QSTPBApplicationStateWrapper>());
         from.appState()->setIsRemovedSystemApp(true);
         from.setSequenceNumber(3);
         // Each side has set a different flag, and both survive because the embedded states are
         // merged field by field and not swapped.
         into.mergeFrom(from);
         EXPECT_TRUE(into.appState()->isRestricted());
         EXPECT_TRUE(into.appState()->isRemovedSystemApp());
         EXPECT_EQ(into.sequenceNumber(), 3u);
     }},
    {"isEqual: needs exactly the same class",
     [] {
         QSTPBLocalizationInfo l;
         QSTPBPeekcardWrapper p;
         EXPECT_TRUE(l.isEqual(QSTPBLocalizationInfo()));
         // Both messages are empty, so there are no fields to tell them apart; the class alone
         // makes them unequal.
         EXPECT_FALSE(l.isEqual(p));
         EXPECT_FALSE(p.isEqual(l));
     }},
    {"hash is the XOR of present scalars times 2654435761 mod 2^32",
     [] {
         QSTPBWorkspaceMetadata m;
         EXPECT_EQ(m.hash(), 0u);
         m.setSequenceNumber(3);
         // Worked in 64 bits and then cut to 32: 3 × 2654435761 = 7963307283, which leaves
         // 3668339987.
         EXPECT_EQ(m.hash(), uint32_t(3ull * 2654435761ull));
         QSTPBApplicationStateWrapper s;
         s.setIsRestricted(false);
         // A false flag adds nothing, so the hash is the same as for an absent one.
         EXPECT_EQ(s.hash(), 0u);
         s.setIsRestricted(true);
         EXPECT_EQ(s.hash(), 2654435761u);
         s.setIsRemovedSystemApp(true);
         // Both flags add the same number and XOR cancels them, so this message hashes like an
         // empty one. Equal hashes therefore say nothing about equality; isEqual has to decide.
         EXPECT_EQ(s.hash(), 0u);
         QSTPBApplicationWrapper w;
         w.setVersion(1);
         w.setAppState(std::make_shared<QSTPBApplicationStateWrapper>());
         w.appState()->setIsRestricted(true);
         EXPECT_EQ(w.hash(), 0u); // 1 × k XOR the state's k
     }},
    {"the dictionary forms use \"key\", \"localizedValue\" and \"UUID\"",
     [] {
         auto l = localization("fr", {"BQBundleName"}, {"Horloge"});
         EXPECT_EQ(l->dictionaryRepresentation(),
                   (Dictionary{{"localization", Value("fr")},
                               {"key", Value(platform::Array{Value("BQBundleName")})},
                               {"localizedValue", Value(platform::Array{Value("Horloge")})}}));
         QSTPBWorkspaceMetadata m;
         m.setUUID("U");
         // Absent fields are left out of the dictionary, so the sequence number that was not set
         // has no entry.
         EXPECT_EQ(m.dictionaryRepresentation(), (Dictionary{{"UUID", Value("U")}}));
         QSTPBApplicationWrapper w;
         w.addInfoPlistLocalizations(l);
         w.setSequenceNumber(4);
         // Embedded messages appear as their own dictionary forms, inside an array when the field
         // is repeated.
         EXPECT_EQ(w.dictionaryRepresentation(),
                   (Dictionary{{"infoPlistLocalizations",
                                Value(platform::Array{Value(l->dictionaryRepresentation())})},
                               {"sequenceNumber", Value(uint64_t(4))}}));
     }},
    {"description is the base description, a space, the dictionary form",
     [] {
         QSTPBWorkspaceMetadata m;
         m.setSequenceNumber(42);
         const std::string text = m.description();
         const std::string dictionary = Value(m.dictionaryRepresentation()).description();
         EXPECT_EQ(text.rfind("<appregistry::QSTPBWorkspaceMetadata: 0x", 0), 0u) << text;
         // The 2 covers the "> " in front of the dictionary. Only the two ends of the text are
         // compared, because the address between them changes from run to run.
         EXPECT_EQ(text.substr(text.size() - dictionary.size() - 2), "> " + dictionary);
     }},
    {"the envelope's payload is field 1 over 2 over 3",
     [] {
         QSTPBProtoBuffMessage e;
         EXPECT_EQ(e.payload(), nullptr);
         auto p = std::make_shared<QSTPBPeekcardWrapper>();
         // The payloads are set from lowest to highest precedence and the earlier ones stay set,
         // so each check shows the new one winning over those already there.
         e.setPeekcardWrapper(p);
         EXPECT_EQ(e.payload(), p);
         auto m = std::make_shared<QSTPBWorkspaceMetadata>();
         e.setWorkspaceMetadata(m);
         EXPECT_EQ(e.payload(), m);
         auto w = std::make_shared<QSTPBApplicationWrapper>();
         e.setApplicationWrapper(w);
         EXPECT_EQ(e.payload(), w);
         // Read from the wire in the opposite order.
         QSTPBProtoBuffMessage read;
         // The fields arrive as 3, 2, 1. The field number decides and not the order of arrival,
         // though here the wrapper is also the last one read.
         ASSERT_TRUE(readInto(read, fromHex("1a 02 0a 00 12 02 08 01 0a 02 12 00")));
         EXPECT_EQ(read.payload(), read.applicationWrapper());
     }},
};

TEST(QSTPBMessagesTest, ReaderAndOperationRules) {
    for (const Rule& rule : kRules) {
        SCOPED_TRACE(rule.name);
        // A failed ASSERT inside a rule returns from that rule's lambda only, so the rules after
        // it still run.
        rule.check();
    }
}

} // namespace
} // namespace appregistry
