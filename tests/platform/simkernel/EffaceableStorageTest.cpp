#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::Data;
using simkerneltest::SimKernelTest;
using simkerneltest::UserClient;

namespace {

constexpr uint64_t kBag1 = 0x42414731;
constexpr uint64_t kBag2 = 0x42414732;

class EffaceableStorageTest : public SimKernelTest {
protected:
    static UserClient::Answer load(uint64_t locker, size_t capacity = kEffaceableLockerSize) {
        UserClient lockers(kEffaceableStorageClassName);
        return lockers.call(kEffaceableMethodLoad, {locker}, {}, 1, capacity);
    }
    static DKReturn store(uint64_t locker, const Data& record) {
        UserClient lockers(kEffaceableStorageClassName);
        return lockers.call(kEffaceableMethodStore, {locker}, record).code;
    }
};

TEST_F(EffaceableStorageTest, LockersHoldTheirRecordsAcrossBoots) {
    Data record(kEffaceableLockerSize);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i);
    ASSERT_EQ(store(kBag1, record), 0u);
    EXPECT_EQ(load(kBag2).code, 0xE00002F0u); // kDKReturnNotFound
    bootDevice();
    auto loaded = load(kBag1);
    ASSERT_EQ(loaded.code, 0u);
    EXPECT_EQ(loaded.bytes, record);
    EXPECT_EQ(loaded.scalars.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(root() + "/.sim/effaceable/42414731"));
}

TEST_F(EffaceableStorageTest, Errors) {
    ASSERT_EQ(store(kBag1, Data(kEffaceableLockerSize, 1)), 0u);
    EXPECT_EQ(store(kBag1, Data()), 0xE00002C2u);        // kDKReturnBadArgument
    EXPECT_EQ(store(kBag1, Data(4096, 1)), 0xE00002C2u); // kDKReturnBadArgument
    EXPECT_EQ(load(kBag1, 16).code, 0xE00002E8u);        // kDKReturnOverrun
    // The failed stores left the record alone.
    EXPECT_EQ(load(kBag1).bytes, Data(kEffaceableLockerSize, 1));
}

TEST_F(EffaceableStorageTest, WipeForgetsEveryLocker) {
    ASSERT_EQ(store(kBag1, Data(kEffaceableLockerSize, 1)), 0u);
    ASSERT_EQ(store(kBag2, Data(kEffaceableLockerSize, 2)), 0u);
    ASSERT_TRUE(platform::simkernel::effaceStorage().ok());
    EXPECT_EQ(load(kBag1).code, 0xE00002F0u); // kDKReturnNotFound
    EXPECT_EQ(load(kBag2).code, 0xE00002F0u); // kDKReturnNotFound
}

} // namespace
