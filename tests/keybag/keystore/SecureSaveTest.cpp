/*
 * Saves small named bags and follows them through the file, its wrapper and the effaceable locker.
 * A save writes a .writing file, then a .new file, then stores the IV in the locker, and finally
 * installs the file; a load compares the file's IV with the locker's and finishes or undoes an
 * interrupted save. The tests stop or fail this sequence at its steps, or alter the file, the
 * locker or the device defaults, and check which bag a load returns.
 */
#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/keystore/LVSecureSaveTesting.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lockvaultd {
namespace {

constexpr const char* kDirectory = "/private/var/keybags";
constexpr const char* kFile = "/private/var/keybags/systembag.kb";
constexpr uint32_t kEffaceableStore = 6;

// The name serves as the key bytes, so a loaded bag tells which save it came from.
platform::Dictionary bagNamed(const std::string& name) {
    return {{kLVKeyBagKeysKey, platform::Value(platform::Data(name.begin(), name.end()))}};
}

std::string keysOf(const platform::Dictionary& bag) {
    auto it = bag.find(kLVKeyBagKeysKey);
    if (it == bag.end() || !it->second.isData())
        return {};
    return std::string(it->second.asData().begin(), it->second.asData().end());
}

class SecureSaveTest : public testing::KeybagKernelTest {
protected:
    int save(const std::string& name, int mode = kLVSaveRollWipeKey) {
        return LVSaveKeyBag(bagNamed(name), kDirectory, kLVSystemBagLocker, kLVSystemBagName, mode);
    }
    // Gives an empty string both for a failed load and for a bag without keys; a test that must
    // tell these apart passes code.
    std::string load(int* code = nullptr) {
        platform::Dictionary bag;
        int result = LVLoadLoadKeyBagFile(kDirectory, kLVSystemBagName, &bag);
        if (code)
            *code = result;
        return result == 0 ? keysOf(bag) : std::string();
    }
};

TEST_F(SecureSaveTest, SavedBagIsAWrapperWhoseIVTheLockerHolds) {
    ASSERT_EQ(save("first"), 0);
    platform::Data iv = fileIV(kFile);
    EXPECT_EQ(iv.size(), 16u);
    EXPECT_EQ(iv, lockerIV(kLVSystemBagLocker));
    auto wrapper = platform::readPropertyListFile(hostPath(kFile));
    ASSERT_TRUE(wrapper.ok());
    EXPECT_EQ(wrapper->find(kLVWrapperWipeIdKey)->asInt(), int64_t(kLVSystemBagLocker));
    EXPECT_EQ(wrapper->find(kLVWrapperPayloadKey)->asData().size() % 16, 0u);
    EXPECT_EQ(load(), "first");

    platform::Dictionary bag;
    ASSERT_EQ(LVLoadLoadKeyBagFile(kDirectory, kLVSystemBagName, &bag), 0);
    // bagNamed sets no version, so the save must have added it.
    EXPECT_EQ(bag.at(kLVKeyBagVersionKey).asString(), "1");
}

TEST_F(SecureSaveTest, KeepModeReusesTheLockersIVRollModeMakesANewOne) {
    ASSERT_EQ(save("first"), 0);
    platform::Data first = fileIV(kFile);
    // A kept key means the same IV over different contents, so only the loaded name shows that the
    // file was rewritten.
    ASSERT_EQ(save("second", kLVSaveKeepWipeKey), 0);
    EXPECT_EQ(fileIV(kFile), first);
    EXPECT_EQ(load(), "second");
    ASSERT_EQ(save("third", kLVSaveRollWipeKey), 0);
    EXPECT_NE(fileIV(kFile), first);
    EXPECT_EQ(fileIV(kFile), lockerIV(kLVSystemBagLocker));
    EXPECT_EQ(load(), "third");
}

// What a crash at each point of a save leaves, and what the next load makes of it.
TEST_F(SecureSaveTest, CrashAtEachStepLeavesOneReadableBag) {
    // Each row names the point where the save stops, the bag the following load must return and
    // the text expected in the log. What decides is the locker: until the new IV is stored there
    // the old bag wins, from then on the new one.
    struct Case {
        const char* name;
        LVSaveInterruption crash;
        const char* loads;
        const char* logs;
    };
    const Case cases[] = {
        {"leftover .writing: the old bag", LVSaveInterruption::AfterWriting, "old", "Cleaned up"},
        {".new with an IV not in the locker: rolled back", LVSaveInterruption::AfterNew, "old",
         "does not match wipe IV- rolling back"},
        {".new whose IV is in the locker: installed", LVSaveInterruption::AfterWipeStore, "new",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts file and locker back in step after the previous row, so each crash starts from the
        // same state.
        ASSERT_EQ(save("old"), 0);
        LVSetSaveInterruptionForTesting(c.crash);
        EXPECT_NE(save("new"), 0);
        // The recovery happens inside this load, so the checks for leftover files must follow it.
        EXPECT_EQ(load(), c.loads);
        EXPECT_FALSE(fileExists(std::string(kFile) + ".writing"));
        EXPECT_FALSE(fileExists(std::string(kFile) + ".new"));
        EXPECT_TRUE(logged(c.logs));
        // Holds for both outcomes: a rolled-back save leaves the old pair, an installed one the
        // new pair.
        EXPECT_EQ(fileIV(kFile), lockerIV(kLVSystemBagLocker));
    }
}

TEST_F(SecureSaveTest, FailedWipeRecordStoreFailsTheSaveAndKeepsTheOldBag) {
    ASSERT_EQ(save("old"), 0);
    platform::Data oldIV = fileIV(kFile);
    // Makes the storing of the new IV fail once, a reported failure instead of a crash, so the
    // save itself has to remove the .new file.
    ASSERT_TRUE(
        platform::simkernel::failNextCall(kEffaceableStore, 0xE00002C9, kEffaceableStorageClassName)
            .ok());
    EXPECT_EQ(save("new"), kLVErrorGeneral);
    EXPECT_TRUE(logged("Oh no! Can't save wipe ID"));
    EXPECT_EQ(fileIV(kFile), oldIV);
    EXPECT_FALSE(fileExists(std::string(kFile) + ".new"));
    EXPECT_EQ(load(), "old");
}

TEST_F(SecureSaveTest, WrapperWhoseIVIsNotTheLockersHasNoPayload) {
    ASSERT_EQ(save("old"), 0);
    platform::Data stale = platform::readPropertyListFile(hostPath(kFile))
                               .value()
                               .asDictionary()
                               .at(kLVWrapperIVKey)
                               .asData();
    // Another save under a new key leaves this file's copy stale.
    auto wrapper = platform::readPropertyListFile(hostPath(kFile)).value();
    ASSERT_EQ(save("other"), 0);
    // Puts the first wrapper back over the file; its IV is now one save behind the locker.
    ASSERT_TRUE(platform::writePropertyListFile(hostPath(kFile), wrapper,
                                                platform::PropertyListFormat::Binary)
                    .ok());
    int code = 0;
    EXPECT_EQ(load(&code), "");
    EXPECT_EQ(code, kLVErrorNoPayload);
    EXPECT_TRUE(logged("fileIV to wipeIV mismatch, no payload returned"));
    EXPECT_NE(stale, lockerIV(kLVSystemBagLocker));
}

TEST_F(SecureSaveTest, WithoutEffaceableStorageFilesArePlainAndNoLockerIsTouched) {
    ASSERT_TRUE(platform::simkernel::setDeviceTreeDefault("no-effaceable-storage", true).ok());
    ASSERT_EQ(save("plain"), 0);
    auto plist = platform::readPropertyListFile(hostPath(kFile));
    ASSERT_TRUE(plist.ok());
    EXPECT_EQ(keysOf(plist->asDictionary()), "plain");
    // The bag lies in the file itself without a wrapper, so there is no IV to match on loading.
    EXPECT_EQ(plist->find(kLVWrapperIVKey), nullptr);
    EXPECT_TRUE(lockerIV(kLVSystemBagLocker).empty());
    EXPECT_TRUE(kernelState().at("lockers").asDictionary().empty());
    EXPECT_EQ(load(), "plain");
}

TEST_F(SecureSaveTest, AMissingDefaultsNodeCountsAsNoEffaceableStorage) {
    ASSERT_TRUE(platform::simkernel::removeDefaultsNode().ok());
    ASSERT_EQ(save("plain"), 0);
    EXPECT_TRUE(fileIV(kFile).empty());
    EXPECT_EQ(load(), "plain");
}

TEST_F(SecureSaveTest, WipedLockersMakeTheFileUnreadable) {
    ASSERT_EQ(save("secret"), 0);
    ASSERT_TRUE(platform::simkernel::effaceStorage().ok());
    int code = 0;
    EXPECT_EQ(load(&code), "");
    // The locker's record is gone, not merely different, so this is the general error and not
    // kLVErrorNoPayload.
    EXPECT_EQ(code, kLVErrorGeneral);
    EXPECT_TRUE(logged("Can't load wipe info for ID:42414731"));
}

} // namespace
} // namespace lockvaultd
