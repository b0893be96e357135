/*
 * Pins down the sets of synced keys as whole sets, so that a missing key fails as much as an extra
 * one, and checks that callers do not share them.
 */
#include "appregistry/QSTSyncedKeys.h"

#include <gtest/gtest.h>

namespace appregistry {
namespace {

using Keys = std::unordered_set<std::string>;

TEST(QSTSyncedKeysTest, EachSetHoldsExactlyItsKeys) {
    EXPECT_EQ(QSTSyncedInfoPlistKeys(),
              (Keys{"BQBundleIdentifier", "BQBundleName", "BQBundleVersion", "BQBundleDisplayName",
                    "BQBundleURLTypes", "BQBundleShortVersionString"}));
    EXPECT_EQ(QSTSyncedLocalizedInfoPlistKeys(),
              (Keys{"BQBundleName", "BQBundleDisplayName", "BQBundleShortVersionString"}));
    EXPECT_EQ(QSTSyncedCantrelPlistKeys(), (Keys{"artistName", "itemName"}));
    // The constants have to spell the same keys as the set above; STREQ compares their text, not
    // the pointers.
    EXPECT_STREQ(QSTVendorNameKey, "artistName");
    EXPECT_STREQ(QSTItemNameKey, "itemName");
}

// A caller may change the set it got without changing the next caller's.
TEST(QSTSyncedKeysTest, EveryCallReturnsANewSet) {
    Keys first = QSTSyncedCantrelPlistKeys();
    first.clear();
    EXPECT_EQ(QSTSyncedCantrelPlistKeys().size(), 2u);
}

} // namespace
} // namespace appregistry
