/*
 * Saves keybags from a simulated key store to their files and loads them again, checking when the
 * wipe key changes and what a rewrite carries over. A new key is seen from outside as a new IV,
 * present both in the file and in the effaceable locker, so tests compare fileIV before and after
 * a save. User bags share one file, whereas the system bag has its own, with opaque data and a
 * backup bag beside its keys.
 */
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "platform/dispatch/ManualClock.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <chrono>
#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

constexpr const char* kUserBagFile = "/private/var/keybags/userbag.kb";
constexpr const char* kSystemBagFile = "/private/var/keybags/systembag.kb";

class KeyBagFilesTest : public testing::KeybagKernelTest {
protected:
    int32_t newBag() {
        int32_t handle = 0;
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(jpk_create_bag(nullptr, 0, 0, &handle), 0u);
        return handle;
    }
    platform::Dictionary userFile() {
        platform::Dictionary file;
        EXPECT_EQ(LVLoadLoadKeyBagFile(kLVKeyBagDirectory, kLVUserBagName, &file), 0);
        return file;
    }
};

TEST_F(KeyBagFilesTest, UserBagWipeKeyChangesAtMostOnceADay) {
    auto clock = platform::Clock::installManual();
    // A fixed start, so that the hour arithmetic below does not depend on the real time.
    clock->setWallNow(std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000)));
    int32_t bag = newBag();

    ASSERT_EQ(LVSaveUserBagHandle(bag, 501, nullptr, kLVSaveRollWipeKey), 0);
    platform::Data first = fileIV(kUserBagFile);
    EXPECT_EQ(first, lockerIV(kLVUserBagLocker));
    EXPECT_FALSE(userFile().at(kLVWipeKeyUpdatePendingKey).asBool());

    // One hour after the last change the roll is put off but not lost: the pending flag in the
    // file records that one is owed.
    clock->advance(std::chrono::hours(1));
    ASSERT_EQ(LVSaveUserBagHandle(bag, 501, nullptr, kLVSaveRollWipeKey), 0);
    EXPECT_EQ(fileIV(kUserBagFile), first) << "a second change within the day waits";
    EXPECT_TRUE(userFile().at(kLVWipeKeyUpdatePendingKey).asBool());

    // Now 25 hours since the first save, so the owed change falls due.
    clock->advance(std::chrono::hours(24));
    ASSERT_EQ(LVSaveUserBagHandle(bag, 501, nullptr, kLVSaveKeepWipeKey), 0);
    EXPECT_NE(fileIV(kUserBagFile), first)
        << "the owed change is made after the day, even in mode 1";
    EXPECT_EQ(fileIV(kUserBagFile), lockerIV(kLVUserBagLocker));
    EXPECT_FALSE(userFile().at(kLVWipeKeyUpdatePendingKey).asBool());

    platform::Data second = fileIV(kUserBagFile);
    // Again past a day, so age alone would allow a change; it is the cleared pending flag that
    // keeps the key.
    clock->advance(std::chrono::hours(25));
    ASSERT_EQ(LVSaveUserBagHandle(bag, 501, nullptr, kLVSaveKeepWipeKey), 0);
    EXPECT_EQ(fileIV(kUserBagFile), second) << "nothing owed: mode 1 keeps the key";
}

TEST_F(KeyBagFilesTest, RemovingOneUserKeepsTheOthers) {
    int32_t bag = newBag();
    ASSERT_EQ(LVSaveUserBagHandle(bag, 501, nullptr, kLVSaveRollWipeKey), 0);
    ASSERT_EQ(LVSaveUserBagHandle(bag, 502, nullptr, kLVSaveRollWipeKey), 0);
    // A handle of -1 removes the entry for that user instead of saving a bag.
    ASSERT_EQ(LVSaveUserBagHandle(-1, 501, nullptr, kLVSaveRollWipeKey), 0);
    EXPECT_FALSE(LVLoadUserKeybag(501).has_value());
    auto kept = LVLoadUserKeybag(502);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->at(kLVKeyBagKeysKey).isData());
    EXPECT_EQ(userFile().at(kLVKeyBagVersionKey).asString(), "1");
}

TEST_F(KeyBagFilesTest, SystemBagKeepsOrDropsTheBackupBag) {
    installSystemBag();
    ASSERT_EQ(LVSaveSystemBagHandle(0, kLVDataVolumeBase, nullptr, 0, kLVSaveRollWipeKey), 0);
    platform::Data backup = {1, 2, 3};
    // The backup keys go into the file saved just above, from which the next saves carry them over
    // or not.
    ASSERT_EQ(LVSetSystemBagBackupKeys(&backup), 0);
    struct Case {
        const char* name;
        int keepBackup;
        bool kept;
    };
    // The order matters: dropping comes last because it removes the backup bag that the first row
    // needs.
    const Case cases[] = {{"keep", 1, true}, {"drop", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Data opaque = {9};
        ASSERT_EQ(
            LVSaveSystemBagHandle(0, kLVDataVolumeBase, &opaque, c.keepBackup, kLVSaveRollWipeKey),
            0);
        auto bag = LVLoadSystemKeyBag();
        ASSERT_TRUE(bag.has_value());
        EXPECT_EQ(bag->count(kLVBackupKeyBagKeysKey) == 1, c.kept);
        EXPECT_EQ(bag->at(kLVOpaqueStuffKey).asData(), opaque);
    }
}

TEST_F(KeyBagFilesTest, UpdateKeepsEscrowMaterialAndTheNoRollIV) {
    installSystemBag();
    platform::Data opaque = {7, 7};
    ASSERT_EQ(LVSaveSystemBagHandle(0, kLVDataVolumeBase, &opaque, 1, kLVSaveRollWipeKey), 0);
    platform::Data iv = fileIV(kSystemBagFile);
    ASSERT_EQ(LVUpdateKeyBag(0, kLVSaveKeepWipeKey), 0);
    EXPECT_EQ(fileIV(kSystemBagFile), iv);
    EXPECT_EQ(LVLoadSystemKeyBag()->at(kLVOpaqueStuffKey).asData(), opaque);
    // This test saves only the system bag, so there is no file to update for this handle.
    EXPECT_EQ(LVUpdateKeyBag(-501, kLVSaveKeepWipeKey), -1) << "no user file";
    EXPECT_TRUE(logged("failed to open ondisk keybag, failing UpdateKeyBag"));
}

TEST_F(KeyBagFilesTest, PasscodeChangeIsSavedWithANewWipeKey) {
    installSystemBag();
    ASSERT_EQ(LVSaveSystemBagHandle(0, kLVDataVolumeBase, nullptr, 1, kLVSaveRollWipeKey), 0);
    platform::Data before = fileIV(kSystemBagFile);
    ASSERT_EQ(LVChangeSystemSecret(0, 0, nullptr, 0, "1234", 4, nullptr), 0);
    EXPECT_NE(fileIV(kSystemBagFile), before);
    EXPECT_EQ(fileIV(kSystemBagFile), lockerIV(kLVSystemBagLocker));
    uint32_t state = 0;
    ASSERT_EQ(jpk_get_lock_state(0, &state), 0u);
    EXPECT_FALSE(state & kJPKLockStateNoPasscode);
    // The passcode is 1234 by now, so the old one given here is refused.
    EXPECT_EQ(LVChangeSystemSecret(0, 0, "9999", 4, "5678", 4, nullptr), -1)
        << "wrong old passcode";
    EXPECT_TRUE(logged("Failed to change pw"));
}

} // namespace
} // namespace lockvaultd
