/*
 * Checks the key store's client functions against a hook that takes the place of the real call,
 * records the request and answers from canned values. A test sets whichever of code, scalarAnswer,
 * structAnswer and inspect it needs, calls a jpk_ function, then compares the recorded selector,
 * scalars, packed structure and output room, and the outputs derived from the answer. The hook
 * reads those fields during the call, so they must be set beforehand.
 */
#include "keybag/keystore/JPKClient.h"

#include "keybag/keystore/DER.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace lockvaultd {
namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the key store's user client: records each call and answers as told.
class KeyStoreRecorder : public ::testing::Test {
protected:
    struct Recorded {
        uint32_t selector = 0;
        std::vector<uint64_t> scalars;
        Bytes structIn;
        uint32_t scalarOutCapacity = 0;
        size_t structOutCapacity = 0;
    };

    void SetUp() override {
        // The hook captures this and is installed through a free function, so it would outlive the
        // fixture unless TearDown took it out again.
        jpk_set_call_method_for_testing([this](uint32_t selector, const uint64_t* in, uint32_t n,
                                               const void* structIn, size_t structInSize,
                                               uint64_t* out, uint32_t* outCount, void* structOut,
                                               size_t* structOutSize) {
            Recorded r;
            r.selector = selector;
            r.scalars.assign(in, in + n);
            if (structIn)
                r.structIn.assign(static_cast<const uint8_t*>(structIn),
                                  static_cast<const uint8_t*>(structIn) + structInSize);
            // Both counters are in-out and hold the offered room on entry, so they are copied
            // before the answer overwrites structOutSize. They are read without a null check, so a
            // client function has to pass both.
            r.scalarOutCapacity = *outCount;
            r.structOutCapacity = *structOutSize;
            calls.push_back(r);
            // Runs while the client is still inside its call, the one moment when buffers whose
            // addresses travel as scalars are sure to be alive.
            if (inspect)
                inspect(r);
            if (code != 0)
                return code;
            for (uint32_t i = 0; i < *outCount && i < scalarAnswer.size(); ++i)
                out[i] = scalarAnswer[i];
            // Clipped to the offered room, and the size written back tells the client how much
            // arrived: 20 bytes into room for 34 report 20.
            size_t size = std::min(structAnswer.size(), *structOutSize);
            if (size)
                std::memcpy(structOut, structAnswer.data(), size);
            *structOutSize = size;
            return DKReturn(0);
        });
    }
    void TearDown() override { jpk_set_call_method_for_testing(nullptr); }

    const Recorded& last() const { return calls.back(); }

    std::vector<Recorded> calls;
    std::vector<uint64_t> scalarAnswer;
    Bytes structAnswer;
    DKReturn code = 0;
    std::function<void(const Recorded&)> inspect;
};

// All 64 bits set, which is -1 widened with its sign. Subtracting gives the other negatives: -3 is
// kMinusOne - 2 and -501 is kMinusOne - 500.
constexpr uint64_t kMinusOne = ~uint64_t(0);

TEST_F(KeyStoreRecorder, ScalarsKeepOrderAndWidths) {
    static const char kPass[] = "1234";
    int32_t handle = 0;
    uint64_t result = 0;
    bool flag = false;
    // nullopt: an address, whatever it is.
    using Expected = std::vector<std::optional<uint64_t>>;
    struct Case {
        const char* name;
        std::function<DKReturn()> call;
        uint32_t selector;
        Expected scalars;
    };
    const Case cases[] = {
        {"system bag handle passes no scalar",
         [&] { return jpk_get_bag_handle(0, &handle); },
         14,
         {}},
        {"other selectors pass one, sign-extended",
         [&] { return jpk_get_bag_handle(-3, &handle); },
         14,
         {kMinusOne - 2}},
        {"create bag: user -1",
         [&] { return jpk_create_bag(kPass, 4, 7, &handle); },
         2,
         {7, kMinusOne, std::nullopt, 4}},
        {"sync bag type",
         [&] { return jpk_create_sync_bag(kPass, 4, 501, &handle); },
         2,
         {0x8000002, 501, std::nullopt, 4}},
        {"change secret: 11 scalars, no SE data, slot 255",
         [&] { return jpk_change_secret(0, kPass, 4, kPass, 4, 3, &result); },
         15,
         {0, 3, 255, std::nullopt, 4, std::nullopt, 4, 0, 0, 0, 0}},
        {"set system without passcode", [&] { return jpk_set_system(5, 0); }, 5, {5, 0, 0, 0}},
        {"unload", [&] { return jpk_unload_bag(-501); }, 4, {kMinusOne - 500}},
        {"stash verify mode 1", [&] { return jpk_stash_verify(0, &flag); }, 34, {0, 1}},
        {"stash create: unsigned length",
         [&] { return jpk_stash_create(0, kPass, 4, 2); },
         33,
         {0, std::nullopt, 4, 2}},
        {"register backup bag",
         [&] { return jpk_register_backup_bag(0, 0, 0, 0, nullptr); },
         21,
         {0, 0, 0, 0, 0}},
        {"unload session bags",
         [&] { return jpk_unload_session_bags(-502); },
         55,
         {kMinusOne - 501}},
        {"set healthy", [&] { return jpk_se_set_healthy(502); }, 73, {502}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row so that a size of 1 proves this row made exactly one call.
        calls.clear();
        ASSERT_EQ(c.call(), 0u);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(last().selector, c.selector);
        // Has to stop the test on a mismatch, because the loop below indexes the recorded scalars
        // by the expected count.
        ASSERT_EQ(last().scalars.size(), c.scalars.size());
        for (size_t i = 0; i < c.scalars.size(); ++i) {
            if (c.scalars[i])
                EXPECT_EQ(last().scalars[i], *c.scalars[i]) << "scalar " << i;
            else
                EXPECT_NE(last().scalars[i], 0u) << "scalar " << i << " is an address";
        }
    }
}

TEST_F(KeyStoreRecorder, OutputsOnlyOnSuccess) {
    int32_t handle = 77;
    // This code comes from the recorder, so the client must pass it on and leave the 77 alone.
    code = 0xE00002C2;
    EXPECT_EQ(jpk_load_bag("bag", 3, &handle), 0xE00002C2u);
    EXPECT_EQ(handle, 77);
    code = 0;
    scalarAnswer = {0xFFFFFFFFu}; // the low 32 bits of a handle are kept, signed
    EXPECT_EQ(jpk_load_bag("bag", 3, &handle), 0u);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(last().structIn, (Bytes{'b', 'a', 'g'}));
    // code is 0 here, so the recorder would have answered success; the error can only come from
    // the client's own check of the null bag.
    EXPECT_EQ(jpk_load_bag(nullptr, 3, &handle), 0xE00002C2u); // kJPKBadArgument
}

TEST_F(KeyStoreRecorder, StashVerifyFlag) {
    bool flag = true;
    scalarAnswer = {0};
    EXPECT_EQ(jpk_stash_verify(0, &flag), 0u);
    EXPECT_FALSE(flag);
    // 9 rather than 1 shows that the flag is a test for nonzero, not a comparison with 1.
    scalarAnswer = {9};
    EXPECT_EQ(jpk_stash_verify(0, &flag), 0u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(jpk_stash_verify(0, nullptr), 0u);
    code = 0xE00002E2;
    // Set to true again because a failed call must end in false: unlike the handle of
    // jpk_load_bag, this output does not keep its old value on error.
    flag = true;
    EXPECT_EQ(jpk_stash_verify(0, &flag), 0xE00002E2u);
    EXPECT_FALSE(flag) << "cleared before the call";
}

TEST_F(KeyStoreRecorder, StructureAnswersAreCopiedAtTheirLength) {
    structAnswer = Bytes(20, 0xC0);
    platform::Data cookie;
    ASSERT_EQ(jpk_get_keybag_cookie(0, &cookie), 0u);
    EXPECT_EQ(last().selector, 68u);
    EXPECT_EQ(last().structOutCapacity, 34u);
    EXPECT_EQ(cookie.size(), 20u);

    structAnswer = Bytes(1000, 0x5A);
    platform::Data bag;
    ASSERT_EQ(jpk_save_bag(0, &bag), 0u);
    EXPECT_EQ(last().structOutCapacity, 32768u);
    EXPECT_EQ(bag.size(), 1000u);

    // The recorder answers success with zero bytes, and the client turns that into an error of its
    // own, so a caller need not test for an empty result.
    structAnswer.clear();
    platform::Data records;
    EXPECT_EQ(jpk_drain_backup_keys(0, &records), 0xE00002F0u) << "an empty drain"; // kJPKNotFound
}

static Bytes resetTokenAnswer(size_t tokenLength, int64_t slot) {
    der_dict_builder b;
    Bytes token(tokenLength, 0x11);
    der_dict_builder_add_data(&b, kDERKey_sert, token.data(), token.size());
    der_dict_builder_add_int64(&b, kDERKey_ses, slot);
    WipedBuffer out;
    der_dict_builder_encode(&b, &out);
    return Bytes(out.data(), out.end());
}

TEST_F(KeyStoreRecorder, ResetTokenMustBeSixteenBytes) {
    struct Case {
        const char* name;
        size_t tokenLength;
        int64_t slot;
        size_t expectedToken;
        uint8_t expectedSlot;
    };
    // A token of the wrong length drops the slot too, though 4 would fit; a slot too big for a
    // byte is dropped alone and the sixteen-byte token stays. 0xEE marks a slot that was never
    // written.
    const Case cases[] = {
        {"sixteen", 16, 4, 16, 4},
        {"fifteen: no token", 15, 4, 0, 0xEE},
        {"seventeen: no token", 17, 4, 0, 0xEE},
        {"slot 256 is not stored", 16, 256, 16, 0xEE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        structAnswer = resetTokenAnswer(c.tokenLength, c.slot);
        platform::Data token;
        uint8_t slot = 0xEE;
        // Success in all four rows: a caller learns that there is no token from its size, not from
        // the return code.
        EXPECT_EQ(jpk_se_get_reset_token(0, &token, &slot), 0u);
        EXPECT_EQ(token.size(), c.expectedToken);
        EXPECT_EQ(slot, c.expectedSlot);
    }
}

TEST_F(KeyStoreRecorder, DeviceStateDecodesDERIntoTheRecord) {
    der_dict_builder b;
    der_dict_builder_add_int64(&b, kDERKey_sls, 0x1234);
    // One more than 32 bits can hold, so a field narrowed on the way would read 0.
    der_dict_builder_add_int64(&b, kDERKey_sb, 0x100000000LL);
    der_dict_builder_add_int64(&b, kDERKey_sas, 0x1FF); // truncated to its 8-bit field
    WipedBuffer out;
    der_dict_builder_encode(&b, &out);
    structAnswer.assign(out.data(), out.end());
    JPKDeviceState state;
    // Filled with a pattern so that the 0 expected for an absent key must have been written by the
    // call.
    std::memset(&state, 0xAA, sizeof(state));
    ASSERT_EQ(jpk_get_extended_device_state(0, &state), 0u);
    EXPECT_EQ(last().selector, 35u);
    EXPECT_EQ(last().structOutCapacity, 4096u);
    EXPECT_EQ(state.sls, 0x1234u);
    EXPECT_EQ(state.sb, 0x100000000u);
    EXPECT_EQ(state.sas, 0xFF);
    EXPECT_EQ(state.ss, 0u) << "absent keys read 0";
    EXPECT_EQ(jpk_get_device_state(0, nullptr), 0xE00002C2u); // kJPKBadArgument
}

TEST_F(KeyStoreRecorder, ConfigurationTravelsAsDERDictionary) {
    Bytes sent;
    inspect = [&](const Recorded& r) {
        ASSERT_EQ(r.scalars.size(), 3u);
        // The dictionary travels as an address and a length in scalars 1 and 2, so its bytes are
        // copied out here instead of after the call returns.
        auto* der = reinterpret_cast<const uint8_t*>(uintptr_t(r.scalars[1]));
        sent.assign(der, der + r.scalars[2]);
    };
    platform::Dictionary config{{"GracePeriod", platform::Value(int64_t(60))},
                                {"UserUUID", platform::Value(platform::Data(16, 0x42))}};
    ASSERT_EQ(jpk_set_configuration(0, "pw", 2, config), 0u);
    EXPECT_EQ(last().selector, 30u);
    int64_t gp = 0;
    const uint8_t* p = nullptr;
    size_t length = 0;
    const uint8_t* end = sent.data() + sent.size();
    // Read back under the short DER keys: GracePeriod arrives as gp, UserUUID as uuuid, and the
    // passcode joins them as p.
    EXPECT_EQ(der_dict_find_integer(kDERKey_gp, &gp, sent.data(), end), 1);
    EXPECT_EQ(gp, 60);
    EXPECT_EQ(der_dict_find_data(kDERKey_p, &p, &length, sent.data(), end), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), length), "pw");
    EXPECT_EQ(der_dict_find_data(kDERKey_uuuid, &p, &length, sent.data(), end), 1);
    EXPECT_EQ(length, 16u);
}

TEST_F(KeyStoreRecorder, ConfigurationRefusesEmptyOrMistypedDictionaries) {
    struct Case {
        const char* name;
        platform::Dictionary config;
    };
    const Case cases[] = {
        {"only an unknown key", {{"Colour", platform::Value(int64_t(1))}}},
        {"grace period as a string", {{"GracePeriod", platform::Value("60")}}},
        {"user uuid as a number", {{"UserUUID", platform::Value(int64_t(1))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        EXPECT_EQ(jpk_set_configuration(0, "pw", 2, c.config), 0xE00002C2u); // kJPKBadArgument
        // Refusal has to happen before the key store is called, so no passcode is sent along with
        // a dictionary that cannot be used.
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(KeyStoreRecorder, PackedListsOfTheStructureMethods) {
    ASSERT_EQ(jpk_verify_password(0, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(last().selector, 42u);
    // Little-endian words: a count of 2, then two lengths of 0, 12 bytes in all.
    EXPECT_EQ(last().structIn, (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "absent buffers keep their positions as empty ones";

    uint8_t uuid[16];
    std::memset(uuid, 7, sizeof(uuid));
    ASSERT_EQ(jpk_set_keybag_for_volume_with_cookie(0, uuid, 0, nullptr, 0), 0u);
    EXPECT_EQ(last().selector, 65u);
    EXPECT_EQ(last().scalars, (std::vector<uint64_t>{0, 0}));
    // Here the null cookie is left out instead of being sent empty: the count is 1, then a length
    // and the 16 uuid bytes, 24 in all.
    EXPECT_EQ(last().structIn.size(), 4u + 4u + 16u) << "no cookie: one buffer";
    EXPECT_EQ(last().structIn[0], 1);
}

} // namespace
} // namespace lockvaultd
