#include "tests/keybag/runekeep/RunekeepTest.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/keystore/DER.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/nearfield/PowerAssertion.h"
#include "platform/nearfield/SimulatedSecureElement.h"

#include <cstring>

namespace lockvaultd::testing {

namespace {

std::string text(uint64_t address, uint64_t length) {
    if (!address || !length)
        return {};
    return std::string(reinterpret_cast<const char*>(uintptr_t(address)), size_t(length));
}

platform::Data bytes(uint64_t address, uint64_t length) {
    if (!address || !length)
        return {};
    auto p = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    return platform::Data(p, p + length);
}

DKReturn resetTokenAnswer(FakeSecureKeyStore& k, void* out, size_t* outSize) {
    if (k.token.empty())
        return 0xe00002f0;
    der_dict_builder builder;
    der_dict_builder_add_data(&builder, kDERKey_sert, k.token.data(), k.token.size());
    der_dict_builder_add_int64(&builder, kDERKey_ses, k.slot);
    WipedBuffer encoded;
    der_dict_builder_encode(&builder, &encoded);
    der_dict_builder_free(&builder);
    if (!out || !outSize || *outSize < encoded.size())
        return 0xe00002c2;
    std::memcpy(out, encoded.data(), encoded.size());
    *outSize = encoded.size();
    return 0;
}

// Method 15 with secure-element data binds the bag to the slot; without, it changes plainly.
DKReturn changeSecret(FakeSecureKeyStore& k, const uint64_t* in, uint32_t count) {
    if (count < 11)
        return 0xe00002c2;
    if (text(in[3], in[4]) != k.passcode)
        return 0xe00002e2;
    platform::Data se1 = bytes(in[7], in[8]);
    if (se1.empty()) {
        k.passcode = text(in[5], in[6]);
        k.plainChanges.push_back(k.passcode);
        return 0;
    }
    if (k.changeSecretSeAnswer != 0)
        return k.changeSecretSeAnswer;
    k.passcode = text(in[5], in[6]);
    k.seSecret = se1;
    k.token = bytes(in[9], in[10]);
    k.slot = uint8_t(in[2]);
    k.lockState |= 0x2000;
    return 0;
}

DKReturn serve(FakeSecureKeyStore& k, uint32_t selector, const uint64_t* in, uint32_t count,
               const void* structIn, size_t structInSize, uint64_t* out, uint32_t* outCount,
               void* structOut, size_t* structOutSize) {
    std::lock_guard<std::mutex> lock(k.mutex);
    ++k.calls[selector];
    switch (selector) {
    case 7:
        if (out && outCount && *outCount >= 1)
            out[0] = k.lockState;
        return 0;
    case 9:
        if (count < 3 || text(in[1], in[2]) != k.passcode)
            return 0xe00002e2;
        return k.unlockAnswer;
    case 14:
        if (out && outCount && *outCount >= 1)
            out[0] = 0;
        return 0;
    case 15:
        return changeSecret(k, in, count);
    case 42: {
        // The packed list: a count, then the passcode's 32-bit little-endian length and bytes.
        if (structInSize < 8)
            return 0xe00002c2;
        uint32_t length = 0;
        std::memcpy(&length, static_cast<const uint8_t*>(structIn) + 4, 4);
        std::string given(static_cast<const char*>(structIn) + 8,
                          std::min<size_t>(length, structInSize - 8));
        return given == k.passcode ? 0 : 0xe00002e2;
    }
    case 69:
        k.seSecret = bytes(uint64_t(uintptr_t(structIn)), structInSize);
        return 0;
    case 70:
        k.unbinds.push_back(text(in[1], in[2]));
        k.lockState &= ~0x2000u;
        return 0;
    case 71:
        ++k.recoveryRequests;
        return 0;
    case 72:
        return resetTokenAnswer(k, structOut, structOutSize);
    case 73:
        ++k.healthyCalls;
        return 0;
    default:
        return 0;
    }
}

} // namespace

void RunekeepTest::SetUp() {
    KeybagKernelTest::SetUp();
    if (HasFatalFailure())
        return;
    if (!lv_queues().secureElement)
        lv_make_queues(false);
    ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::install(root()));
    platform::nearfield::resetHardwareManagerForTesting();
    platform::nearfield::resetPowerAssertionsForTesting();
    runekeep_reset_for_testing();
    platform::devinfo::setAnswerForTesting("HasSEP", platform::Value(true));
    platform::devinfo::setAnswerForTesting(
        platform::devinfo::kDevinfoRoleSecondSecureElementCondition, platform::Value(true));
    platform::devinfo::setAnswerForTesting("InternalBuild", platform::Value(false));
    jpk_set_call_method_for_testing([this](uint32_t selector, const uint64_t* in, uint32_t count,
                                           const void* structIn, size_t structInSize, uint64_t* out,
                                           uint32_t* outCount, void* structOut,
                                           size_t* structOutSize) {
        return serve(keyStore_, selector, in, count, structIn, structInSize, out, outCount,
                     structOut, structOutSize);
    });
    runekeep_set_tally_poster_for_testing([this](const char* key, int, int, int64_t value) {
        std::lock_guard<std::mutex> lock(tallyMutex_);
        tallies_.emplace_back(key, value);
        return 0;
    });
}

void RunekeepTest::TearDown() {
    drain("secureElement");
    drain("passcode");
    runekeep_set_tally_poster_for_testing(nullptr);
    jpk_set_call_method_for_testing(nullptr);
    platform::devinfo::resetAnswersForTesting();
    runekeep_reset_for_testing();
    platform::nearfield::resetHardwareManagerForTesting();
    platform::nearfield::resetPowerAssertionsForTesting();
    KeybagKernelTest::TearDown();
}

void RunekeepTest::setElement(const platform::Dictionary& changes) {
    ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::update(root(), changes));
}

platform::Dictionary RunekeepTest::element() const {
    return platform::nearfield::SimulatedSecureElement::readState(root());
}

int64_t RunekeepTest::elementCalls(const std::string& request) const {
    auto state = element();
    auto calls = state.find("Calls");
    if (calls == state.end() || !calls->second.isDictionary())
        return 0;
    auto it = calls->second.asDictionary().find(request);
    return it == calls->second.asDictionary().end() ? 0 : it->second.asInt();
}

platform::Data RunekeepTest::elementData() const {
    auto state = element();
    auto it = state.find("Data");
    return it != state.end() && it->second.isData() ? it->second.asData() : platform::Data{};
}

std::vector<std::pair<std::string, int64_t>> RunekeepTest::tallies() {
    std::lock_guard<std::mutex> lock(tallyMutex_);
    return tallies_;
}

bool RunekeepTest::tallied(const std::string& key) {
    for (const auto& [k, v] : tallies())
        if (k == key)
            return true;
    return false;
}

void RunekeepTest::drain(const char* which) {
    const auto& queues = lv_queues();
    auto queue = std::string(which) == "passcode" ? queues.passcode : queues.secureElement;
    if (queue)
        queue->sync([] {});
}

} // namespace lockvaultd::testing
