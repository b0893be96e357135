/*
 * Tests that store items survive being written to a binary property list and parsed back as tracks
 * or playlists. Each test builds such data, with the item writer or with plist, hands it to
 * initWithTrackData or initWithPlaylistsData, and reads counts and properties from the object it
 * gets. Input whose top level is no list gives no object, so the result is checked before use.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3StoreItemPlaylistData.h"
#include "platform/medialib/SV3StoreItemTrackData.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::medialib;

namespace {

// A failed write marks the test as failed but still returns empty Data, so the caller runs on.
Data plist(const Value& v) {
    auto data = writeBinaryPropertyList(v);
    EXPECT_TRUE(data.ok());
    return data.ok() ? *data : Data{};
}

TEST(SV3StoreItemDataTest, TracksAndPlaylistsAreWrittenAndParsedBack) {
    // Two ids of 8 bytes fill the 16 bytes exactly, in the host's byte order.
    Data members(16);
    const int64_t ids[] = {101, -2};
    std::memcpy(members.data(), ids, sizeof ids);
    const std::vector<SV3StoreItemProperties> written = {
        {{0x2000001, Value("Song")}, {0x6000001, Value(555)}},
        {{0xB000008, Value("List")}, {0xD000001, Value(members)}},
    };
    auto data = SV3StoreItemData::dataWithItems(written);
    ASSERT_TRUE(data.ok());
    auto tracks = SV3StoreItemTrackData::initWithTrackData(*data);
    ASSERT_TRUE(tracks);
    EXPECT_EQ(tracks->trackCount(), 2u);
    EXPECT_EQ(tracks->parsedStoreItemsImportProperties(), written);
    // The same bytes are read a second time as playlists. Items are not sorted by kind, so the
    // list stays at index 1, behind the song.
    auto playlists = SV3StoreItemPlaylistData::initWithPlaylistsData(*data);
    ASSERT_TRUE(playlists);
    EXPECT_EQ(playlists->parsedStorePlaylistsImportProperties()[1].at(0xD000001).asData(), members);
}

TEST(SV3StoreItemDataTest, ChildrenIdsPackEightBytesAnId) {
    const struct {
        const char* name;
        Array childrenIds;
        size_t bytes;
    } cases[] = {
        {"three ids", {Value(1), Value(2), Value(3)}, 24},
        {"no ids", {}, 0},
        {"entries that are no integers are left out", {Value(1), Value("2"), Value(2.5)}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto playlists = SV3StoreItemPlaylistData::initWithPlaylistsData(plist(Value(Array{
            Value(Dictionary{{"0xb000008", Value("P")}, {"childrenIds", Value(c.childrenIds)}})})));
        ASSERT_TRUE(playlists);
        ASSERT_EQ(playlists->playlistCount(), 1u);
        // Only integers become ids: of 1, "2" and 2.5 just the first is packed, which gives 8
        // bytes, while three integers give 24.
        EXPECT_EQ(
            playlists->parsedStorePlaylistsImportProperties()[0].at(0xD000001).asData().size(),
            c.bytes);
    }
    auto empty = SV3StoreItemPlaylistData::initWithPlaylistsData(plist(Value(Array{})));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->playlistCount(), 0u);
}

TEST(SV3StoreItemDataTest, WhatDoesNotFitIsDroppedAndWhatIsNoListRefused) {
    // The bare 7 is no dictionary and is dropped, so one item is left of two. In that item the
    // prefix may be 0x or 0X, and a bad key costs only its own entry.
    auto tracks = SV3StoreItemTrackData::initWithTrackData(plist(Value(Array{
        Value(7),
        Value(Dictionary{{"0X2000001", Value("Upper")},
                         {"2000001", Value("no prefix")},
                         {"0x", Value("empty")},
                         {"0x0e000001", Value("outside the classes")},
                         {"0x123456789", Value("too long")},
                         {"0x20g0001", Value("not hex")},
                         {"title", Value("a name")}}),
    })));
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->trackCount(), 1u);
    EXPECT_EQ(tracks->parsedStoreItemsImportProperties()[0],
              (SV3StoreItemProperties{{0x2000001, Value("Upper")}}));

    // No bytes, a header with junk behind it, and a well-formed property list that holds a
    // dictionary where an array is needed.
    const Data refused[] = {
        {},
        {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3},
        plist(Value(Dictionary{{"0x2000001", Value("x")}})),
    };
    for (const auto& data : refused) {
        EXPECT_FALSE(SV3StoreItemTrackData::initWithTrackData(data));
        EXPECT_FALSE(SV3StoreItemPlaylistData::initWithPlaylistsData(data));
    }
}

} // namespace
