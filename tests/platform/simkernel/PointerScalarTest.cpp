/*
 * Calls the key store's user client with raw scalars and checks when a scalar is taken as a memory
 * address and when as a plain number. The fixture serves the kernel inside the test process, and
 * each test opens its own UserClient against it. Most checks look at the return code alone; one
 * also looks at the caller's output buffers after a failed call.
 */
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <gtest/gtest.h>

using simkerneltest::address;
using simkerneltest::SimKernelTest;
using simkerneltest::UserClient;

namespace {

class PointerScalarTest : public SimKernelTest {};

// The passcode of create (scalars 2, 3) and unlock (scalars 1, 2) is read through its
// address and length, and only as far as the length says.
TEST_F(PointerScalarTest, PasscodeTravelsByAddressAndLength) {
    const std::string buffer = "12345678";
    struct Case {
        const char* name;
        uint64_t createAddress;
        uint64_t createLength;
        std::string unlockWith;
        DKReturn expected;
    };
    // With length 4 the bag's passcode is "1234", although eight characters lie at the address, so
    // unlocking with all eight is refused. Length 0 and address 0 both give a bag that an empty
    // passcode unlocks.
    const Case cases[] = {
        {"whole buffer", address(buffer), 8, "12345678", 0},
        {"whole buffer, wrong passcode", address(buffer), 8, "1234", kDKReturnNotPermitted},
        {"first four bytes only", address(buffer), 4, "1234", 0},
        {"first four bytes, the rest is not part of it", address(buffer), 4, "12345678",
         kDKReturnNotPermitted},
        {"null address means no passcode", 0, 8, "", 0},
        {"empty passcode", address(buffer), 0, "", 0},
    };
    UserClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second scalar is -1 carried in 64 bits, 0xFFFFFFFFFFFFFFFF.
        auto created = client.call(kKeyStoreMethodCreateBag,
                                   {0, uint64_t(int64_t(-1)), c.createAddress, c.createLength});
        ASSERT_EQ(created.code, 0u);
        int32_t handle = int32_t(created.scalars.at(0));
        EXPECT_EQ(client.unlock(handle, c.unlockWith), c.expected);
    }
}

TEST_F(PointerScalarTest, OversizedBufferIsRefusedBeforeItIsRead) {
    UserClient client;
    // Address 1 cannot be read: the call must fail on the length alone.
    auto answer = client.call(kKeyStoreMethodCreateBag, {0, uint64_t(int64_t(-1)), 1, 1u << 20});
    // The length sent is 1048576 bytes. Comparing with the literal pins the number itself, so a
    // changed constant would show up here.
    EXPECT_EQ(answer.code, 0xE00002C2u); // kDKReturnBadArgument
}

TEST_F(PointerScalarTest, ScalarsOfOtherMethodsAreNotDereferenced) {
    UserClient client;
    // Method 7 takes a handle: a value that would be a wild pointer is just an unknown handle.
    EXPECT_EQ(client.call(kKeyStoreMethodGetLockState, {0x10}).code,
              0xE00002F0u); // kDKReturnNotFound
}

// The connect call is made directly because UserClient::call empties its outputs on failure and
// would hide a stray write. No system bag exists in the fresh root, which is what makes the lookup
// fail.
TEST_F(PointerScalarTest, OutputsAreWrittenOnlyOnSuccess) {
    UserClient client;
    uint64_t scalar = 0xDEADBEEF;
    uint32_t scalarCount = 1;
    uint8_t bytes[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    size_t byteCount = sizeof(bytes);
    uint64_t selector = 0;
    DKReturn code = DKConnectCallMethod(client.connect(), kKeyStoreMethodGetBagHandle, &selector, 1,
                                        nullptr, 0, &scalar, &scalarCount, bytes, &byteCount);
    EXPECT_EQ(code, 0xE00002F0u); // kDKReturnNotFound
    EXPECT_EQ(scalar, 0xDEADBEEFu);
    EXPECT_EQ(scalarCount, 1u);
    EXPECT_EQ(byteCount, sizeof(bytes));
    EXPECT_EQ(bytes[0], 7);
}

TEST_F(PointerScalarTest, CallsOnAClosedOrUnknownConnectionFail) {
    DKConnect connect = 0;
    {
        // Leaving this scope closes the connection, while its number lives on in connect.
        UserClient client;
        connect = client.connect();
    }
    // On an open connection the same method answers kDKReturnNotFound while there is no system
    // bag, so this code shows that the connection was refused and not the lookup.
    EXPECT_EQ(DKConnectCallMethod(connect, kKeyStoreMethodGetBagHandle, nullptr, 0, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              kDKReturnBadArgument);
}

} // namespace
