// The cloud-id items' reading of a mapping entry: a track's persistent id is hexadecimal
// text, a playlist's a number; the cloud id must be above 0.
#include "songlibrary/Daemon/Import/SVDSetCloudIDContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDSetCloudIDTrackImportItem.h"

#include <gtest/gtest.h>

namespace svdtest {
namespace {

using platform::Dictionary;
using platform::Value;

// Builds cloud-id items from small dictionaries and checks which ids they read and when they count
// as valid. Tracks and playlists take the same two keys but expect the persistent id in different
// types, and a value of the wrong type is not converted.
TEST(SVDSetCloudIDTrackImportItemTest, PersistentIdsAreHexadecimalText) {
    struct Case {
        Value persistentID;
        int64_t expected;
    };
    // "1F" is 1 * 16 + 15 = 31. Reading skips leading blanks and stops at the first character that
    // is no digit, so "  ff zz" gives 255. The number 31 gives 0 because it is not text, and the
    // long run of f's gives -1.
    const Case cases[] = {
        {Value("1F"), 31},       {Value("0x1f"), 31},
        {Value("  ff zz"), 255}, {Value("zz"), 0},
        {Value(""), 0},          {Value(31), 0},
        {Value("0x"), 0},        {Value("ffffffffffffffffff"), -1},
    };
    for (const auto& c : cases) {
        songvaultd::SVDSetCloudIDTrackImportItem item(
            Dictionary{{"persistent-id", c.persistentID}, {"cloud-id", Value(3)}});
        EXPECT_EQ(item.getPersistentID(), c.expected) << c.persistentID.description();
        // An id of 0 means none was read; -1 still counts as an id.
        EXPECT_EQ(item.isValid(), c.expected != 0);
    }
}

TEST(SVDSetCloudIDContainerImportItemTest, APlaylistIsNamedByANumber) {
    struct Case {
        Value persistentID;
        Value cloudID;
        bool valid;
    };
    const Case cases[] = {
        {Value(12), Value(1), true},   {Value("12"), Value(1), false}, {Value(12), Value(0), false},
        {Value(12), Value(-5), false}, {Value(12), Value(), false},
    };
    for (const auto& c : cases) {
        songvaultd::SVDSetCloudIDContainerImportItem item(
            Dictionary{{"persistent-id", c.persistentID}, {"cloud-id", c.cloudID}});
        EXPECT_EQ(item.isValid(), c.valid) << item.getDescription();
        // These two answers are the same for valid and invalid items.
        EXPECT_EQ(item.hasValue(0xB000020), true);
        EXPECT_EQ(item.hasValue(0x6000009), false);
    }
}

} // namespace
} // namespace svdtest
