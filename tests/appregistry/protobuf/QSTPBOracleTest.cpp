// Our encoding of the app registry messages against libprotobuf's code for an equivalent
// .proto: on well-formed messages both write the same bytes and read each other's.
#include "QSTPBTestSupport.h"
#include "appregistry.pb.h"
#include "appregistry/protobuf/QSTPBProtoBuffMessage.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <random>

namespace appregistry {
namespace {

using google::protobuf::util::MessageDifferencer;
using test::Bytes;
using test::bytesOf;

// Calls add for each element in list order, which a repeated field keeps on the wire. A list that
// tests false, the state of one never made, adds nothing, so the libprotobuf field stays empty
// too.
template <class List, class Add> static void addAll(const List& list, Add add) {
    if (list)
        for (const auto& e : *list)
            add(e);
}

// The toTheirs overloads copy a single field only when its has-check says it is set. Setting it
// regardless would mark it present on the libprotobuf side, and a present field is written even
// when its value is zero or empty.
static qstgolden::LocalizationInfo toTheirs(const QSTPBLocalizationInfo& m) {
    qstgolden::LocalizationInfo t;
    if (m.hasLocalization())
        t.set_localization(*m.localization());
    addAll(m.keys(), [&](const std::string& s) { t.add_keys(s); });
    addAll(m.localizedValues(), [&](const std::string& s) { t.add_localized_values(s); });
    return t;
}

// A flag set to false differs from an unset one: with both set to false this message takes four
// bytes, 08 00 10 00, and with neither set it takes none.
static qstgolden::ApplicationStateWrapper toTheirs(const QSTPBApplicationStateWrapper& m) {
    qstgolden::ApplicationStateWrapper t;
    if (m.hasIsRestricted())
        t.set_is_restricted(m.isRestricted());
    if (m.hasIsRemovedSystemApp())
        t.set_is_removed_system_app(m.isRemovedSystemApp());
    return t;
}

static qstgolden::PeekcardWrapper toTheirs(const QSTPBPeekcardWrapper& m) {
    qstgolden::PeekcardWrapper t;
    if (m.hasAppID())
        t.set_app_id(*m.appID());
    if (m.hasDisplayName())
        t.set_display_name(*m.displayName());
    if (m.hasPeekcardID())
        t.set_peekcard_id(*m.peekcardID());
    addAll(m.localizedDisplayNameMapKeys(),
           [&](const std::string& s) { t.add_localized_display_name_map_keys(s); });
    addAll(m.localizedDisplayNameMapValues(),
           [&](const std::string& s) { t.add_localized_display_name_map_values(s); });
    return t;
}

// Nested messages go through the overloads declared above, so this function has to come after
// them.
static qstgolden::ApplicationWrapper toTheirs(const QSTPBApplicationWrapper& m) {
    qstgolden::ApplicationWrapper t;
    if (m.hasVersion())
        t.set_version(m.version());
    if (m.hasSyncId())
        t.set_sync_id(m.syncId());
    // libprotobuf holds a bytes field in a std::string. Building it from the iterator range keeps
    // the full length even when the data contains zero bytes.
    if (m.hasSparsePlistData())
        t.set_sparse_plist_data(
            std::string(m.sparsePlistData()->begin(), m.sparsePlistData()->end()));
    // The add call appends an empty element and returns a pointer to it; the assignment then fills
    // that element in place.
    addAll(m.infoPlistLocalizations(),
           [&](const auto& l) { *t.add_info_plist_localizations() = toTheirs(*l); });
    addAll(m.CantrelPlistKeys(), [&](const std::string& s) { t.add_cantrel_plist_keys(s); });
    addAll(m.CantrelPlistValues(), [&](const std::string& s) { t.add_cantrel_plist_values(s); });
    if (m.hasSequenceNumber())
        t.set_sequence_number(m.sequenceNumber());
    if (m.hasRunbookBundleType())
        t.set_runbook_bundle_type(*m.runbookBundleType());
    if (m.hasContainsPeekcardWithMatchingMetadata())
        t.set_contains_peekcard_with_matching_metadata(m.containsPeekcardWithMatchingMetadata());
    // Calling mutable_peekcard() marks the field present by itself. A peekcard with no fields set
    // is therefore still written, as a tag and a length of 0, and must not be skipped.
    if (m.hasPeekcard())
        *t.mutable_peekcard() = toTheirs(*m.peekcard());
    if (m.hasAppState())
        *t.mutable_app_state() = toTheirs(*m.appState());
    addAll(m.appTags(), [&](const std::string& s) { t.add_app_tags(s); });
    return t;
}

static qstgolden::WorkspaceMetadata toTheirs(const QSTPBWorkspaceMetadata& m) {
    qstgolden::WorkspaceMetadata t;
    if (m.hasSequenceNumber())
        t.set_sequence_number(m.sequenceNumber());
    if (m.hasUUID())
        t.set_uuid(*m.uUID());
    return t;
}

// The three parts are copied independently, so an envelope may carry none of them, one, or several
// together.
static qstgolden::ProtoBuffMessage toTheirs(const QSTPBProtoBuffMessage& m) {
    qstgolden::ProtoBuffMessage t;
    if (m.hasApplicationWrapper())
        *t.mutable_application_wrapper() = toTheirs(*m.applicationWrapper());
    if (m.hasWorkspaceMetadata())
        *t.mutable_workspace_metadata() = toTheirs(*m.workspaceMetadata());
    if (m.hasPeekcardWrapper())
        *t.mutable_peekcard_wrapper() = toTheirs(*m.peekcardWrapper());
    return t;
}

// Envelopes with any mix of fields; a list, when made, holds at least one element, since
// libprotobuf knows no empty list apart from a missing one.
class RandomMessages {
public:
    // The standard fixes the output of mt19937, and values are drawn with plain arithmetic rather
    // than library distributions, so a seed gives the same messages on every run.
    explicit RandomMessages(uint32_t seed) : rng_(seed) {}

    // All draws come from the one generator, in statement order. Adding, removing or moving a draw
    // changes every message after it for that seed. One envelope in eight, on average, has no part
    // at all and encodes to zero bytes.
    QSTPBProtoBuffMessage envelope() {
        QSTPBProtoBuffMessage m;
        if (coin())
            m.setApplicationWrapper(std::make_shared<QSTPBApplicationWrapper>(wrapper()));
        if (coin())
            m.setWorkspaceMetadata(std::make_shared<QSTPBWorkspaceMetadata>(metadata()));
        if (coin())
            m.setPeekcardWrapper(std::make_shared<QSTPBPeekcardWrapper>(peekcard()));
        return m;
    }

private:
    QSTPBApplicationWrapper wrapper() {
        QSTPBApplicationWrapper m;
        if (coin())
            m.setVersion(integer());
        if (coin())
            m.setSyncId(text());
        if (coin())
            m.setSparsePlistData(bytesOf(text()));
        // count() runs once, in the loop's initializer. Drawing 0 makes no add call, which leaves
        // the list missing rather than empty.
        for (int i = count(); i > 0; --i)
            m.addInfoPlistLocalizations(std::make_shared<QSTPBLocalizationInfo>(localization()));
        // Keys and values draw separate counts, so the two lists often differ in length, and the
        // comparison covers unpaired entries as well.
        for (int i = count(); i > 0; --i)
            m.addCantrelPlistKeys(text());
        for (int i = count(); i > 0; --i)
            m.addCantrelPlistValues(text());
        if (coin())
            m.setSequenceNumber(integer());
        if (coin())
            m.setRunbookBundleType(text());
        // The outer coin decides presence and the inner one the value: unset half the time, set to
        // false a quarter, set to true a quarter.
        if (coin())
            m.setContainsPeekcardWithMatchingMetadata(coin());
        if (coin())
            m.setPeekcard(std::make_shared<QSTPBPeekcardWrapper>(peekcard()));
        if (coin())
            m.setAppState(std::make_shared<QSTPBApplicationStateWrapper>(state()));
        for (int i = count(); i > 0; --i)
            m.addAppTags(text());
        return m;
    }

    QSTPBLocalizationInfo localization() {
        QSTPBLocalizationInfo m;
        if (coin())
            m.setLocalization(text());
        for (int i = count(); i > 0; --i)
            m.addKey(text());
        for (int i = count(); i > 0; --i)
            m.addLocalizedValue(text());
        return m;
    }

    QSTPBApplicationStateWrapper state() {
        QSTPBApplicationStateWrapper m;
        if (coin())
            m.setIsRestricted(coin());
        if (coin())
            m.setIsRemovedSystemApp(coin());
        return m;
    }

    QSTPBWorkspaceMetadata metadata() {
        QSTPBWorkspaceMetadata m;
        if (coin())
            m.setSequenceNumber(integer());
        // The tail is a decimal number of varying length, so this is not a well-formed UUID; both
        // sides carry the field as plain text.
        if (coin())
            m.setUUID("5A0C3F1E-0B7D-4C55-9E43-" + std::to_string(rng_()));
        return m;
    }

    QSTPBPeekcardWrapper peekcard() {
        QSTPBPeekcardWrapper m;
        if (coin())
            m.setAppID(text());
        if (coin())
            m.setDisplayName(text());
        if (coin())
            m.setPeekcardID(text());
        for (int i = count(); i > 0; --i)
            m.addLocalizedDisplayNameMapKeys(text());
        for (int i = count(); i > 0; --i)
            m.addLocalizedDisplayNameMapValues(text());
        return m;
    }

    bool coin() { return rng_() & 1; }
    int count() { return int(rng_() % 4); }

    // Half the draws are edge values where the varint length changes: 127 fits one byte and 128
    // needs two, 16383 fits two and 16384 needs three. The rest are random.
    uint32_t integer() {
        static constexpr uint32_t kEdges[] = {0, 1, 127, 128, 16383, 16384, 0x7fffffff, 0xffffffff};
        if (coin())
            return kEdges[rng_() % std::size(kEdges)];
        // The shift of 0 to 31 spreads the values over all bit lengths. Without it, fifteen of
        // sixteen draws would be 2^28 or more and need five varint bytes. The left draw comes
        // first, as C++17 orders shift operands.
        return rng_() >> (rng_() % 32);
    }

    // Empty, short, multi-byte UTF-8, and long enough for a two-byte length.
    std::string text() {
        switch (rng_() % 4) {
        case 0:
            return "";
        case 1:
            return "com.velbin.app." + std::to_string(rng_());
        case 2:
            return "Gr\xc3\xbc\xc3\x9f \xe2\x8c\x9a \xf0\x9f\x95\x90";
        default:
            // Lengths run from 130 to 329. Any length from 128 up takes a two-byte varint; 130 is
            // written as 82 01. Such strings also push the lengths of the enclosing messages past
            // that limit.
            return std::string(130 + rng_() % 200, 'k');
        }
    }

    std::mt19937 rng_;
};

// Equal bytes ask for more than equal content: both sides must also write fields in the same order
// and use the same varint lengths.
TEST(QSTPBOracleTest, OurBytesEqualLibprotobufsForRandomEnvelopes) {
    RandomMessages random(5105);
    for (int i = 0; i < 300; ++i) {
        // The index appears in any failure message from this pass. With the fixed seed, it leads
        // back to the same envelope on the next run.
        SCOPED_TRACE("envelope " + std::to_string(i));
        const QSTPBProtoBuffMessage ours = random.envelope();
        const Bytes bytes = ours.data();
        ASSERT_EQ(std::string(bytes.begin(), bytes.end()), toTheirs(ours).SerializeAsString());
    }
}

// Checks each direction separately, so a reader and writer on our side that share the same mistake
// cannot cancel it out.
TEST(QSTPBOracleTest, EachSideReadsWhatTheOtherWrote) {
    RandomMessages random(37);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("envelope " + std::to_string(i));
        const QSTPBProtoBuffMessage ours = random.envelope();
        const qstgolden::ProtoBuffMessage theirs = toTheirs(ours);

        auto back = QSTPBProtoBuffMessage::initWithData(bytesOf(theirs.SerializeAsString()));
        // Stops the test when our reader rejects the bytes, since the next line dereferences the
        // result.
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqual(ours));

        const Bytes bytes = ours.data();
        qstgolden::ProtoBuffMessage parsed;
        ASSERT_TRUE(parsed.ParseFromString(std::string(bytes.begin(), bytes.end())));
        // Equals, unlike Equivalent, tells a field set to its default from an unset one. It also
        // compares unknown fields, so a field we wrote under a number missing from the .proto
        // shows up as a difference.
        EXPECT_TRUE(MessageDifferencer::Equals(parsed, theirs));
    }
}

// The wrapper made for an app without tags, store metadata or localizations, and the bytes
// libprotobuf writes for the same values.
TEST(QSTPBOracleTest, PlainWrapperAsLibprotobufWritesIt) {
    qstgolden::ApplicationWrapper theirs;
    theirs.set_sync_id("com.velbin.clock");
    theirs.set_sparse_plist_data("bpl");
    theirs.set_sequence_number(7);
    theirs.set_runbook_bundle_type("User");
    // Setting false still makes the flag present, which is why the expected bytes end in 08 00 10
    // 00.
    theirs.mutable_app_state()->set_is_restricted(false);
    theirs.mutable_app_state()->set_is_removed_system_app(false);

    QSTPBApplicationWrapper ours;
    ours.setSyncId("com.velbin.clock");
    ours.setSparsePlistData(bytesOf("bpl"));
    ours.setSequenceNumber(7);
    ours.setRunbookBundleType("User");
    auto state = std::make_shared<QSTPBApplicationStateWrapper>();
    state->setIsRestricted(false);
    state->setIsRemovedSystemApp(false);
    ours.setAppState(state);

    const Bytes bytes = ours.data();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), theirs.SerializeAsString());
    // The literal pins the format independently of both encoders. Each tag is the field number
    // times 8 plus the wire type: 12 is field 2 with a length, here 10 hex for the 16 characters
    // of the sync id; 38 07 is field 7 holding the varint 7; 5a 04 opens field 11, the four-byte
    // app state.
    EXPECT_EQ(test::toHex(bytes), "12 10 63 6f 6d 2e 76 65 6c 62 69 6e 2e 63 6c 6f 63 6b 1a 03 62 "
                                  "70 6c 38 07 42 04 55 73 65 72 5a 04 08 00 10 00");
}

} // namespace
} // namespace appregistry
