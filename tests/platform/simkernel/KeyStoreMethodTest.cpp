#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/server/PackedBufferList.h"
#include "platform/simkernel/server/SimDer.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <gtest/gtest.h>

using platform::Data;
using platform::simkernel::PackedBufferList;
using platform::simkernel::SimDer;
using simkerneltest::address;
using simkerneltest::SimKernelTest;
using simkerneltest::UserClient;

namespace {

constexpr uint64_t kMinusOne = uint64_t(int64_t(-1));

uint64_t handleScalar(int32_t handle) {
    return uint64_t(int64_t(handle));
}

class KeyStoreMethodTest : public SimKernelTest {};

TEST_F(KeyStoreMethodTest, FreshKeyStoreHasNoSystemBag) {
    UserClient client;
    ASSERT_TRUE(client.isOpen());
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0xE00002F0u); // kDKReturnNotFound
}

// The early-boot pass: load the device bag, make it the system bag, unload the handle.
TEST_F(KeyStoreMethodTest, SystemBagStaysAfterItsLoadedHandleIsUnloaded) {
    UserClient client;
    client.installSystemBag();

    auto handle = client.call(kKeyStoreMethodGetBagHandle, {});
    ASSERT_EQ(handle.code, 0u);
    EXPECT_EQ(handle.scalars, std::vector<uint64_t>{0});
    EXPECT_EQ(client.lockState(0),
              kKeyStoreLockStateNoPasscode | kKeyStoreLockStateUnlockedSinceBoot);
}

TEST_F(KeyStoreMethodTest, MethodErrors) {
    UserClient client;
    client.installSystemBag();
    Data bag = client.saveBag(0);
    Data truncated(bag.begin(), bag.begin() + long(bag.size() / 2));
    Data flipped = bag;
    flipped.back() ^= 0x01;

    struct Case {
        const char* name;
        uint32_t selector;
        std::vector<uint64_t> scalars;
        Data structIn;
        DKReturn expected;
    };
    const Case cases[] = {
        {"bag handle of an absent session bag",
         kKeyStoreMethodGetBagHandle,
         {handleScalar(-501)},
         {},
         kDKReturnNotFound},
        {"bag handle of an unknown loaded bag",
         kKeyStoreMethodGetBagHandle,
         {77},
         {},
         kDKReturnNotFound},
        {"unload the system bag", kKeyStoreMethodUnloadBag, {0}, {}, kDKReturnBadArgument},
        {"unload an unknown handle", kKeyStoreMethodUnloadBag, {77}, {}, kDKReturnNotFound},
        {"load garbage", kKeyStoreMethodLoadBag, {}, Data{1, 2, 3, 4}, kDKReturnBadArgument},
        {"load a truncated bag", kKeyStoreMethodLoadBag, {}, truncated, kDKReturnBadArgument},
        {"load a changed bag", kKeyStoreMethodLoadBag, {}, flipped, kDKReturnBadArgument},
        {"load nothing", kKeyStoreMethodLoadBag, {}, {}, kDKReturnBadArgument},
        {"save an unknown handle", kKeyStoreMethodSaveBag, {77}, {}, kDKReturnNotFound},
        {"lock state of an unknown handle",
         kKeyStoreMethodGetLockState,
         {77},
         {},
         kDKReturnNotFound},
        {"create with too few scalars",
         kKeyStoreMethodCreateBag,
         {0, kMinusOne},
         {},
         kDKReturnBadArgument},
        {"set system of an unknown handle",
         kKeyStoreMethodSetSystem,
         {77, kMinusOne, 0, 0},
         {},
         kDKReturnNotFound},
        {"change secret with too few scalars",
         kKeyStoreMethodChangeSecret,
         {0, 0, 255},
         {},
         kDKReturnBadArgument},
        {"verify password without a list",
         kKeyStoreMethodVerifyPassword,
         {0},
         Data{9},
         kDKReturnBadArgument},
        {"an unknown method", 99, {}, {}, kDKReturnUnsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client.call(c.selector, c.scalars, c.structIn).code, c.expected);
    }
    // None of them disturbed the system bag.
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {0}).code, 0u);
}

TEST_F(KeyStoreMethodTest, CreateWithoutRoomForTheHandleMakesNoBag) {
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodCreateBag, {0, kMinusOne, 0, 0}, {}, 0).code,
              0xE00002C2u); // kDKReturnBadArgument
    auto state = platform::simkernel::dumpState();
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->at("keyStore").find("loaded")->count(), 0u);
}

TEST_F(KeyStoreMethodTest, SerializedBagIsBoundedAndCapacityIsHonoured) {
    UserClient client;
    int32_t handle = client.createBag("1234");
    Data bag = client.saveBag(handle);
    EXPECT_GT(bag.size(), 0u);
    EXPECT_LE(bag.size(), kKeyStoreMaxSerializedBag);
    EXPECT_EQ(client.call(kKeyStoreMethodSaveBag, {handleScalar(handle)}, {}, 0, 16).code,
              kDKReturnOverrun);
}

TEST_F(KeyStoreMethodTest, BagWithPasscodeIsLockedUntilUnlocked) {
    UserClient client;
    client.installSystemBag("1234");
    EXPECT_EQ(client.lockState(0), 0x1u); // kKeyStoreLockStateLocked

    EXPECT_EQ(client.unlock(0, "4321"), 0xE00002E2u); // kDKReturnNotPermitted
    EXPECT_EQ(client.unlock(0, ""), 0xE00002E2u);     // kDKReturnNotPermitted
    EXPECT_EQ(client.lockState(0), 0x1u);             // kKeyStoreLockStateLocked
    EXPECT_EQ(client.unlock(0, "1234"), 0u);
    EXPECT_EQ(client.lockState(0), 0x4u); // kKeyStoreLockStateUnlockedSinceBoot
}

TEST_F(KeyStoreMethodTest, SetSystemWithPasscodeUnlocksOnlyWithTheRightOne) {
    UserClient client;
    int32_t handle = client.createBag("1234");
    std::string wrong = "0000", right = "1234";
    EXPECT_EQ(client.setSystem(handle, &wrong), 0xE00002E2u); // kDKReturnNotPermitted
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0xE00002F0u); // kDKReturnNotFound
    EXPECT_EQ(client.setSystem(handle, &right), 0u);
    EXPECT_EQ(client.lockState(0), 0x4u); // kKeyStoreLockStateUnlockedSinceBoot
}

TEST_F(KeyStoreMethodTest, DeviceStateIsADerDictionary) {
    UserClient client;
    client.installSystemBag("1234");
    client.unlock(0, "bad");
    client.unlock(0, "bad");
    for (uint32_t method : {kKeyStoreMethodGetDeviceState, kKeyStoreMethodGetExtendedDeviceState}) {
        SCOPED_TRACE(method);
        auto answer = client.call(method, {0}, {}, 0, 4096);
        ASSERT_EQ(answer.code, 0u);
        auto entries = SimDer::decodeDictionary(answer.bytes);
        ASSERT_TRUE(entries.has_value());
        for (const char* key : {"ss", "sls", "sb", "sfa", "sgs", "sas", "sgpe", "srcd", "sr"})
            EXPECT_TRUE(entries->count(key)) << key;
        EXPECT_EQ(SimDer::integerValue(entries->at("sls")), 1);
        EXPECT_EQ(SimDer::integerValue(entries->at("sfa")), 2);
        // Entries are in key order: the SET starts with the entry for "sas".
        ASSERT_GE(answer.bytes.size(), 9u);
        EXPECT_EQ(std::string(answer.bytes.begin() + 6, answer.bytes.begin() + 9), "sas");
    }
}

TEST_F(KeyStoreMethodTest, SetConfiguration) {
    UserClient client;
    client.installSystemBag("1234");
    // SET { SEQUENCE { "gp", INTEGER 5 } }, written out by hand.
    const std::string gracePeriod("\x31\x09\x30\x07\x0c\x02gp\x02\x01\x05", 11);
    auto withPasscode = [](const std::string& passcode) {
        Data der = SimDer::encodeDictionary(
            {{"gp", SimDer::integer(60)},
             {"p", SimDer::octets(Data(passcode.begin(), passcode.end()))}});
        return std::string(der.begin(), der.end());
    };
    const std::string rightPasscode = withPasscode("1234"), wrongPasscode = withPasscode("9999");
    const std::string unknownKey("\x31\x0a\x30\x08\x0c\x03zzz\x02\x01\x05", 12);
    Data onlyPasscode = SimDer::encodeDictionary({{"p", SimDer::octets(Data{'1', '2', '3', '4'})}});
    const std::string passcodeAlone(onlyPasscode.begin(), onlyPasscode.end());
    const std::string stringGrace("\x31\x0a\x30\x08\x0c\x02gp\x0c\x02hi", 12);
    const std::string truncated = gracePeriod.substr(0, 8);

    struct Case {
        const char* name;
        const std::string* der;
        DKReturn expected;
    };
    const Case cases[] = {
        {"grace period", &gracePeriod, 0},
        {"with the right passcode", &rightPasscode, 0},
        {"with a wrong passcode", &wrongPasscode, kDKReturnNotPermitted},
        {"an unknown key", &unknownKey, kDKReturnBadArgument},
        {"only a passcode", &passcodeAlone, kDKReturnBadArgument},
        {"a string where a number belongs", &stringGrace, kDKReturnBadArgument},
        {"truncated", &truncated, kDKReturnBadArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            client.call(kKeyStoreMethodSetConfiguration, {0, address(*c.der), c.der->size()}).code,
            c.expected);
    }
    auto state = platform::simkernel::dumpState();
    ASSERT_TRUE(state.ok());
    const auto* system = state->at("keyStore").find("system");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->find("configuration")->find("gp")->asInt(), 60);
}

TEST_F(KeyStoreMethodTest, ChangeSecretNeedsTheOldPasscode) {
    UserClient client;
    client.installSystemBag("1234");
    auto change = [&](const std::string& oldPasscode, const std::string& newPasscode) {
        return client
            .call(kKeyStoreMethodChangeSecret,
                  {0, 0, 255, address(oldPasscode), oldPasscode.size(), address(newPasscode),
                   newPasscode.size(), 0, 0, 0, 0})
            .code;
    };
    EXPECT_EQ(change("0000", "5678"), 0xE00002E2u); // kDKReturnNotPermitted
    EXPECT_EQ(change("1234", "5678"), 0u);
    EXPECT_EQ(client.unlock(0, "1234"), 0xE00002E2u); // kDKReturnNotPermitted
    EXPECT_EQ(client.unlock(0, "5678"), 0u);
    // An empty new passcode removes it.
    EXPECT_EQ(change("5678", ""), 0u);
    EXPECT_TRUE(client.lockState(0) & kKeyStoreLockStateNoPasscode);
}

TEST_F(KeyStoreMethodTest, PackedListMethods) {
    UserClient client;
    client.installSystemBag("1234");
    auto verify = [&](std::vector<Data> buffers) {
        return client.call(kKeyStoreMethodVerifyPassword, {0}, PackedBufferList::encode(buffers))
            .code;
    };
    EXPECT_EQ(verify({Data{'1', '2', '3', '4'}, Data{}}), 0u);
    EXPECT_EQ(verify({Data{'1', '2', '3'}, Data{}}), 0xE00002E2u); // kDKReturnNotPermitted

    Data bad = PackedBufferList::encode({Data{'1', '2', '3', '4'}});
    bad[4] = 200; // a length past the end
    EXPECT_EQ(client.call(kKeyStoreMethodVerifyPassword, {0}, bad).code,
              0xE00002C2u); // kDKReturnBadArgument

    auto escrow = [&](std::vector<Data> buffers) {
        return client
            .call(kKeyStoreMethodChangeSecretWithEscrow, {0}, PackedBufferList::encode(buffers))
            .code;
    };
    EXPECT_EQ(escrow({Data{}, Data{'0'}, Data{'9'}}), 0xE00002E2u); // kDKReturnNotPermitted
    EXPECT_EQ(escrow({Data{'e'}, Data{}, Data{'9'}}), 0u);
    EXPECT_EQ(verify({Data{'9'}, Data{}}), 0u);
}

TEST_F(KeyStoreMethodTest, VolumeBindingChecksTheCookie) {
    UserClient client;
    client.installSystemBag();
    auto cookie = client.call(kKeyStoreMethodGetCookie, {0}, {}, 0, kKeyStoreMaxCookie);
    ASSERT_EQ(cookie.code, 0u);
    ASSERT_GT(cookie.bytes.size(), 0u);
    ASSERT_LE(cookie.bytes.size(), kKeyStoreMaxCookie);

    Data uuid(16, 0xAB);
    Data otherCookie(cookie.bytes.size(), 0);
    auto bind = [&](int64_t owner, std::vector<Data> list) {
        return client
            .call(kKeyStoreMethodSetBagForVolume, {uint64_t(owner), 0},
                  PackedBufferList::encode(list))
            .code;
    };
    EXPECT_EQ(bind(0, {uuid, otherCookie}), 0xE00002E2u);         // kDKReturnNotPermitted
    EXPECT_EQ(bind(0, {Data(15, 1), cookie.bytes}), 0xE00002C2u); // kDKReturnBadArgument
    EXPECT_EQ(bind(501, {uuid, cookie.bytes}), 0xE00002F0u);      // kDKReturnNotFound
    EXPECT_EQ(bind(0, {uuid, cookie.bytes}), 0u);
    EXPECT_EQ(bind(0, {uuid}), 0u); // no cookie on the volume yet

    auto state = platform::simkernel::dumpState();
    ASSERT_TRUE(state.ok());
    std::string volume;
    for (int i = 0; i < 16; ++i)
        volume += "ab";
    const auto* owner = state->at("keyStore").find("volumeBindings")->find(volume);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->asInt(), 0);
}

TEST_F(KeyStoreMethodTest, ForegroundHandleFollowsTheMultiuserWord) {
    UserClient client;
    client.installSystemBag();
    int32_t user = client.createBag();
    ASSERT_EQ(client.call(kKeyStoreMethodSetSystem, {handleScalar(user), 501, 0, 0}).code, 0u);

    auto foreground = [&] {
        return client.call(kKeyStoreMethodGetBagHandle,
                           {handleScalar(kKeyStoreForegroundBagHandle)});
    };
    EXPECT_EQ(foreground().scalars, std::vector<uint64_t>{0});
    ASSERT_EQ(platform::simkernel::hostSetMultiuserConfigFlags(
                  platform::simkernel::kMultiuserModeFlag | 501),
              0u);
    EXPECT_EQ(foreground().scalars, std::vector<uint64_t>{handleScalar(-501)});
    ASSERT_EQ(platform::simkernel::hostSetMultiuserConfigFlags(
                  platform::simkernel::kMultiuserModeFlag | 502),
              0u);
    EXPECT_EQ(foreground().code, 0xE00002F0u); // kDKReturnNotFound
}

TEST_F(KeyStoreMethodTest, BackupKeysDrainOnce) {
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodDrainBackupKeys, {0}).code,
              0xE00002F0u); // kDKReturnNotFound
    ASSERT_TRUE(platform::simkernel::enqueueBackupKeyRecords(Data(40, 1), false).ok());
    ASSERT_TRUE(platform::simkernel::enqueueBackupKeyRecords(Data(60, 2), false).ok());
    auto drained = client.call(kKeyStoreMethodDrainBackupKeys, {0});
    ASSERT_EQ(drained.code, 0u);
    EXPECT_EQ(drained.bytes.size(), 100u);
    EXPECT_EQ(client.call(kKeyStoreMethodDrainBackupKeys, {0}).code,
              0xE00002F0u); // kDKReturnNotFound
}

// A bag sealed on one device does not load on another: the device key differs.
class OtherDeviceTest : public SimKernelTest {};

TEST_F(OtherDeviceTest, BagOfAnotherDeviceIsRefused) {
    Data bag;
    {
        UserClient client;
        bag = client.saveBag(client.createBag());
        ASSERT_EQ(client.loadBag(bag).code, 0u);
    }
    stopKernel();
    ::unlink((root() + "/.sim/devicekey").c_str());
    startKernel();
    UserClient client;
    EXPECT_EQ(client.loadBag(bag).code, 0xE00002C2u); // kDKReturnBadArgument
}

} // namespace
