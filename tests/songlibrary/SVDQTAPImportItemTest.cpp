// The QTAP items over hand-built element trees: the value conversions of the base track and
// playlist items, and what each source's items find, hide, choose and refuse.
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3ImportConversions.h"
#include "platform/medialib/SV3Predicate.h"
#include "platform/qtap/QTAPCode.h"
#include "songlibrary/Daemon/Import/SVDHearthcastContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDPairwiseContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDPairwiseImportItem.h"
#include "songlibrary/Daemon/Import/SVDPurchaseHistoryImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPTrackImportItem.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionImportItem.h"

#include <gtest/gtest.h>
#include <variant>

namespace {

namespace pm = platform::medialib;
using platform::QTAP::Element;
using platform::QTAP::QTAPCode;
using ElementPtr = std::shared_ptr<Element>;

// A leaf's value: an integer in 8 bytes, text, or raw bytes.
using Leaf = std::pair<uint32_t, std::variant<int64_t, std::string, platform::Data>>;

// Turns a test value into an element whose stored bytes depend on which alternative the variant
// holds. An integer has to be spelled int64_t(...) in the tables below, because a plain int does
// not select one alternative of the variant.
ElementPtr leaf(const Leaf& value) {
    if (const auto* n = std::get_if<int64_t>(&value.second)) {
        uint8_t bytes[8];
        // Most significant byte first: at i = 0 the shift is 56 and at i = 7 it is 0, so 0x0102
        // ends in the bytes 01 02. The cast to unsigned comes before the shift so that a negative
        // value such as -1 gives eight 0xFF bytes.
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(uint64_t(*n) >> (56 - 8 * i));
        return Element::leaf(value.first, bytes, 8);
    }
    // The length comes from size(), so no terminating NUL becomes part of the stored text, and
    // empty text makes a leaf of length 0.
    if (const auto* text = std::get_if<std::string>(&value.second))
        return Element::leaf(value.first, reinterpret_cast<const uint8_t*>(text->data()),
                             uint32_t(text->size()));
    // Raw bytes are the one alternative left here. An alternative added to Leaf needs its own
    // branch above, otherwise std::get throws std::bad_variant_access.
    const auto& data = std::get<platform::Data>(value.second);
    return Element::leaf(value.first, data.data(), uint32_t(data.size()));
}

// Appends the leaves before the child containers, each in the order given. The flavor test relies
// on this order, since it expects the first flavor in some cases.
ElementPtr container(uint32_t code, const std::vector<Leaf>& leaves,
                     const std::vector<ElementPtr>& children = {}) {
    auto element = Element::container(code);
    for (const auto& value : leaves)
        element->appendChildElement(leaf(value));
    for (const auto& child : children)
        element->appendChildElement(child);
    return element;
}

// An 'mlit' is one listing entry, the element that the item classes below are built over.
ElementPtr entry(const std::vector<Leaf>& leaves, const std::vector<ElementPtr>& children = {}) {
    return container(QTAPCode("mlit"), leaves, children);
}

// Lets a test name a leaf by the property key it later reads, so the stored code and the key asked
// for cannot drift apart. Codes written out as text are used where a test sets an element
// directly.
uint32_t codeOf(pm::SVImportPropertyKey key) {
    return pm::SV3QTAPCodeForImportPropertyKey(key);
}

// A predicate as SQL with its values, for comparing what items look up.
std::string rendered(const std::vector<pm::SV3PredicatePtr>& predicates,
                     const pm::SV3EntityClass& entityClass) {
    // Each predicate gives its SQL followed by its values, and " | " stands between predicates, as
    // in "a = ? 9 | b = ? 9". Order is therefore part of what a comparison checks.
    std::string out;
    for (const auto& predicate : predicates) {
        pm::SV3PredicateRendering rendering;
        // The fixed word replaces the whole result, so one predicate that cannot be rendered makes
        // the comparison fail instead of leaving a shorter string.
        if (!predicate->appendSQL(entityClass, rendering))
            return "unrenderable";
        out += (out.empty() ? "" : " | ") + rendering.sql;
        for (const auto& value : rendering.parameters)
            out += " " + value.description();
    }
    return out;
}

TEST(SVDQTAPTrackImportItemTest, IntegerKeysAreConvertedToLibraryValues) {
    struct Case {
        const char* what;
        pm::SVImportPropertyKey key;
        // Keeps a stored 0 apart from a missing leaf; the disc number rows test both, and both
        // give 1.
        std::optional<int64_t> stored; // none: the entry lacks the key
        int64_t expected;
    };
    // The media kind is not mapped bit by bit: 0x3 and 0x6 share the bit 0x2, yet their results
    // 0x808 and 0x104 have no bit in common. For dates, 978307200 is the start of 2001 in Unix
    // time, so 978307201 becomes 1, while a stored 0 stays 0 instead of turning into a large
    // negative number. Flags come out as 0 or 1 whatever the stored number, so 7 reads as 1.
    const Case cases[] = {
        {"movie and song", 0x1000001, 0x3, 0x808},
        {"movie and podcast", 0x1000001, 0x6, 0x104},
        {"0x10000 alone wins", 0x1000001, 0x10001, 0x40},
        {"0x400000 alone wins", 0x1000001, 0x400001, 0x10000},
        {"0x200000 with the movie bit", 0x200000C, 0x200002, 0x1800},
        {"date 0", 0x100001F, 0, 0},
        {"date at the library epoch", 0x200000B, 978307200, 0},
        {"date a second after", 0x6000018, 978307201, 1},
        {"disc number 0", 0x1000015, 0, 1},
        {"disc number absent", 0x1000015, std::nullopt, 1},
        {"disc number 3", 0x1000015, 3, 3},
        {"rating derived from 32", 0x5000013, 32, 1},
        {"rating not derived from 33", 0xA00001A, 33, 0},
        {"rental bit", 0x7000002, 0x8000, 1},
        {"boolean", 0x100001E, 7, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With no stored value the list stays empty and the item is built over an entry without
        // leaves, which makes getIntegerValue fall back to its default for the key.
        std::vector<Leaf> leaves;
        if (c.stored)
            leaves.push_back({codeOf(c.key), *c.stored});
        songvaultd::SVDQTAPTrackImportItem item(entry(leaves));
        EXPECT_EQ(item.getIntegerValue(c.key), c.expected);
    }
}

TEST(SVDQTAPTrackImportItemTest, TheLocationKindFollowsFormatCodecAndCloudStatus) {
    struct Case {
        const char* what;
        std::vector<Leaf> leaves;
        int64_t kind;
    };
    const auto format = [](const char* f) { return Leaf{codeOf(0x3000009), std::string(f)}; };
    // Taking an array of exactly five characters makes the compiler refuse a codec that is not
    // four characters plus the NUL.
    const auto codec = [](const char(&c)[5]) {
        return Leaf{codeOf(0x3000003), int64_t(QTAPCode(c))};
    };
    // Several rows differ in one input to show which one decides. 'alac' alone gives 26, but the
    // format "m4p" overrides it with 13. For 'mp4a' a cloud status of 2 gives 15, 1 gives 14 and
    // none gives 12. For "m4v" the value 0x22 differs from 0x2 by the bit 0x20, which moves the
    // kind from 3 to 5.
    const Case cases[] = {
        {"m4p whatever the codec", {format("m4p"), codec("alac")}, 13},
        {"alac", {codec("alac")}, 26},
        {"mp4a in the cloud", {codec("mp4a"), {codeOf(0x600000B), int64_t(2)}}, 15},
        {"mp4a matched", {codec("mp4a"), {codeOf(0x600000B), int64_t(1)}}, 14},
        {"mp4a local", {codec("mp4a")}, 12},
        {"mpeg subtype 3", {codec("mpeg"), {codeOf(0x3000004), int64_t(3)}}, 42},
        {"mpeg subtype 2", {format("mp3"), codec("mpeg"), {codeOf(0x3000004), int64_t(2)}}, 0},
        {"m4v with the protected bit", {format("m4v"), {QTAPCode("aeMk"), int64_t(0x22)}}, 5},
        {"m4v", {format("m4v"), {QTAPCode("aeMk"), int64_t(0x2)}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        songvaultd::SVDQTAPTrackImportItem item(entry(c.leaves));
        EXPECT_EQ(item.getIntegerValue(0x200001A), c.kind);
    }
}

TEST(SVDQTAPTrackImportItemTest, RentalDatesCountFrom1904AndKeysOfOtherClassesAreAbsent) {
    // The library epoch on the 1904 base, and a day later to the nearest value a float holds.
    const int64_t hoxel = int64_t(pm::SV3HoxelTimeOfLibraryEpoch) + 86528;
    songvaultd::SVDQTAPTrackImportItem track(
        entry({{codeOf(0x7000012), hoxel}, {codeOf(0xB000008), std::string("name")}}));
    EXPECT_FLOAT_EQ(track.getFloatValue(0x7000012), 86528.0f);
    // The entry has no leaf for this key, and the missing value counts as 0 on the 1904 base. The
    // result is the negative epoch, unlike the integer dates above, where 0 stays 0.
    EXPECT_FLOAT_EQ(track.getFloatValue(0x7000013), float(-pm::SV3HoxelTimeOfLibraryEpoch));
    // The leaf is in the entry, but the key belongs to playlists, so the track item reports it as
    // absent. The playlist below does the same with the track key 0x2000001.
    EXPECT_FALSE(track.hasValue(0xB000008));

    songvaultd::SVDQTAPContainerImportItem playlist(
        entry({{codeOf(0x2000001), std::string("title")}, {codeOf(0xB000038), int64_t(1)}}), {});
    EXPECT_FALSE(playlist.hasValue(0x2000001));
    EXPECT_TRUE(playlist.hasValue(0xB000038));
}

// Serialises a value to the bytes an 'aePD' leaf carries. The result is dereferenced at once, so
// pass a value that a property list can hold.
platform::Data plist(platform::Value value) {
    return *platform::writeBinaryPropertyList(value);
}

TEST(SVDQTAPContainerImportItemTest, KindsTypesSmartSettingsAndSeeds) {
    // Shared by the two smart playlists below, so that the contents of 'aePD' are the one thing
    // that differs between them.
    const Leaf smart{QTAPCode("aePK"), int64_t(2)};
    // Properties that are an array, not a dictionary: no smart settings at all.
    songvaultd::SVDQTAPContainerImportItem arrayProperties(
        entry({smart, {QTAPCode("aePD"), plist(platform::Value(platform::Array{}))}}), {});
    EXPECT_FALSE(arrayProperties.hasValue(0xB000016));
    EXPECT_FALSE(arrayProperties.hasValue(0xB00001F));

    // Arbitrary bytes that must come back unchanged: the item hands over the "contentFilter" data
    // as it stands.
    const platform::Data criteria = {'S', 'V', 'S', 'C', 1};
    songvaultd::SVDQTAPContainerImportItem withCriteria(
        entry({smart,
               {QTAPCode("aePD"), plist(platform::Value(platform::Dictionary{
                                      {"contentFilter", platform::Value(criteria)}}))}}),
        {});
    // An assertion and not an expectation, because the next line dereferences the data value.
    ASSERT_TRUE(withCriteria.hasValue(0xB00001F));
    EXPECT_EQ(withCriteria.getDataValue(0xB00001F)->toVector(), criteria);

    // The seed listing's 'miid' wins over the property list's seed ids.
    const auto seeded = entry(
        {{QTAPCode("aePK"), int64_t(3)},
         {QTAPCode("aePD"), plist(platform::Value(platform::Dictionary{
                                {"savantSeedTrackIDs", platform::Value(platform::Array{
                                                           platform::Value(int64_t(5))})}}))}},
        {container(QTAPCode("aeGS"),
                   {{QTAPCode("mikd"), int64_t(1)}, {QTAPCode("miid"), int64_t(77)}})});
    // Two seeds compete here, 5 in the property list and 77 in the 'aeGS' listing, so the number
    // read back shows which source was used.
    songvaultd::SVDQTAPContainerImportItem seedItem(seeded, {});
    EXPECT_EQ(seedItem.getIntegerValue(0xC000001), 77);
    EXPECT_EQ(seedItem.getIntegerValue(0xB000018), 1);

    // Checks the 'aePK' range on both sides of each end: 1 and 8 are accepted, their outer
    // neighbours 0 and 9 are refused.
    const std::pair<int64_t, bool> types[] = {{0, false}, {1, true}, {8, true}, {9, false}};
    for (const auto& [type, valid] : types) {
        SCOPED_TRACE(type);
        songvaultd::SVDQTAPContainerImportItem item(entry({{QTAPCode("aePK"), type}}), {});
        EXPECT_EQ(item.isValid(), valid);
    }
}

TEST(SVDPurchaseHistoryImportItemTest, TheFlavorFitsThePreferredQuality) {
    struct Case {
        const char* what;
        std::vector<std::optional<int64_t>> qualities; // none: a flavor without 'aeHD'
        int64_t preferred;
        size_t chosen;
    };
    // An exact match wins, so preferred 1 among {0, 1, 2} picks index 1. Otherwise the highest
    // positive quality wins, so preferred 5 among {1, 2} also picks index 1. With {-1, 0} nothing
    // is positive and index 0 is taken, although 0 is the higher value.
    const Case cases[] = {
        {"the preferred one", {0, 1, 2}, 1, 1},
        {"the best when none is preferred", {1, 2}, 5, 1},
        {"the first without qualities", {std::nullopt, std::nullopt}, 1, 0},
        {"the first when none is positive", {-1, 0}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ElementPtr> flavors;
        for (size_t i = 0; i < c.qualities.size(); ++i) {
            // The 'asbr' value marks each flavor with its position, 100 for the first and 101 for
            // the second. Reading 0x3000002 from the item then tells which flavor was chosen.
            std::vector<Leaf> leaves = {{QTAPCode("asbr"), int64_t(100 + i)}};
            if (c.qualities[i])
                leaves.push_back({QTAPCode("aeHD"), *c.qualities[i]});
            flavors.push_back(container(QTAPCode("aeif"), leaves));
        }
        // The nesting is 'mlit', then 'aefl', then one 'aeif' for each flavor.
        songvaultd::SVDPurchaseHistoryImportItem item(
            entry({}, {container(QTAPCode("aefl"), {}, flavors)}), c.preferred, 0);
        EXPECT_EQ(item.getIntegerValue(0x3000002), int64_t(100 + c.chosen));
    }
}

TEST(SVDPurchaseHistoryImportItemTest, TheLocationKindComesFromTheFlavor) {
    struct Case {
        const char* format;
        const char* codec;
        int64_t kind;
    };
    // The same codec can give another kind than for a track item: 'mp4a' is 14 here without any
    // cloud status, where the track item gives 12. The formats "epub" and "pdf" decide the kind
    // without a codec.
    const Case cases[] = {{"m4b", "aac ", 49}, {"m4p", "alac", 13}, {"epub", "", 51},
                          {"mp3", "mpeg", 0},  {"pdf", "", 55},     {"aac", "mp4a", 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<Leaf> flavor = {{QTAPCode("asfm"), std::string(c.format)}};
        // An empty codec means that the flavor has no 'ascd' leaf at all, which is not the same as
        // a leaf holding 0.
        if (*c.codec) {
            // Copies four characters and a NUL into an array of the size QTAPCode is given
            // elsewhere. A codec in the table must therefore have four characters, hence the
            // trailing space in "aac ".
            const char code[5] = {c.codec[0], c.codec[1], c.codec[2], c.codec[3], 0};
            flavor.push_back({QTAPCode("ascd"), int64_t(QTAPCode(code))});
        }
        songvaultd::SVDPurchaseHistoryImportItem item(
            entry({}, {container(QTAPCode("aefl"), {}, {container(QTAPCode("aeif"), flavor)})}), 0,
            0);
        EXPECT_EQ(item.getIntegerValue(0x200001A), c.kind);
    }
}

TEST(SVDSourceImportItemTest, TracksAreLookedUpByTheirSourcesIds) {
    const auto& tracks = pm::SV3EntityClass::track();
    songvaultd::SVDSubscriptionImportItem subscription(entry({{codeOf(0x6000029), int64_t(9)}}));
    const auto subscriptionPredicates = subscription.getDeduplicationPredicates();
    // Asserts the count first. The order matters too: the subscription id column is tried before
    // the plain store id column, both with the same id 9.
    ASSERT_EQ(subscriptionPredicates.size(), 2u);
    EXPECT_EQ(rendered(subscriptionPredicates, tracks),
              "item_store.subscription_store_item_id = ? 9 | item_store.store_item_id = ? 9");

    // The store id 4 is looked up in both id columns. The missing family id takes part as 0, and
    // in the second predicate store_item_id must be 0 as well, so a row that has its own store id
    // does not match there.
    songvaultd::SVDPairwiseImportItem matched(
        entry({{codeOf(0x6000001), int64_t(4)}, {codeOf(0x6000010), int64_t(8)}}));
    // A store id without a family id: the account id plays no part.
    EXPECT_EQ(rendered(matched.getDeduplicationPredicates(), tracks),
              "(item_store.store_item_id = ?) AND (item_store.store_longtale_id = ?) 4 0 | "
              "(item_store.subscription_store_item_id = ?) AND (item_store.store_item_id = ?) AND "
              "(item_store.store_longtale_id = ?) 4 0 0");
}

TEST(SVDSourceImportItemTest, PlaylistsAreHiddenIncompleteOrRefusedBySource) {
    // Builds a playlist for a source whose own id, the last argument, is 40. The 'aePK' of 1 gives
    // it an accepted type, so the cases differ only in 'miid' and 'aePS'.
    const auto hearthcast = [](std::vector<Leaf> leaves) {
        leaves.emplace_back(QTAPCode("aePK"), int64_t(1));
        return songvaultd::SVDHearthcastContainerImportItem(entry(leaves), {}, 40);
    };
    // Hidden because its 'miid' equals the id 40 passed to the constructor. The playlists with id
    // 41 are hidden or shown by 'aePS': 8 and 9 stay visible, 3 is hidden.
    EXPECT_EQ(hearthcast({{QTAPCode("miid"), int64_t(40)}}).getIntegerValue(0xB000013), 1);
    EXPECT_EQ(hearthcast({{QTAPCode("miid"), int64_t(41)}, {QTAPCode("aePS"), int64_t(8)}})
                  .getIntegerValue(0xB000013),
              0);
    EXPECT_EQ(hearthcast({{QTAPCode("miid"), int64_t(41)}, {QTAPCode("aePS"), int64_t(9)}})
                  .getIntegerValue(0xB000013),
              0);
    EXPECT_EQ(hearthcast({{QTAPCode("miid"), int64_t(41)}, {QTAPCode("aePS"), int64_t(3)}})
                  .getIntegerValue(0xB000013),
              1);

    songvaultd::SVDPairwiseContainerImportItem subscribed(
        entry({{QTAPCode("aePK"), int64_t(7)}, {codeOf(0xB000008), std::string("Mix")}}), {});
    // With 'aePK' 7 the item counts as incomplete and keeps back the name, although the entry has
    // one. It does report 0xB000038, for which the entry has no leaf.
    EXPECT_FALSE(subscribed.isCompleteItem());
    EXPECT_FALSE(subscribed.hasValue(0xB000008));
    EXPECT_TRUE(subscribed.hasValue(0xB000038));

    // The value 1 alone is refused; 0 and 2, on either side of it, are accepted, so this is
    // neither a minimum nor a test for non-zero.
    const std::pair<int64_t, bool> cloudIds[] = {{0, true}, {1, false}, {2, true}};
    for (const auto& [cloudId, valid] : cloudIds) {
        SCOPED_TRACE(cloudId);
        // Both items are built over the same element, so a difference between the two sources
        // could not come from the input.
        const auto element = entry({{QTAPCode("aePK"), int64_t(1)}, {codeOf(0xB000020), cloudId}});
        songvaultd::SVDSubscriptionContainerImportItem subscription(element, {});
        songvaultd::SVDPairwiseContainerImportItem matched(element, {});
        EXPECT_EQ(subscription.isValid(), valid);
        EXPECT_EQ(matched.isValid(), valid);
    }
}

} // namespace
