#include "tests/keybag/syncbubble/SyncBubbleFixture.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/keystore/JPKClient.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/keychain/KeychainTransfer.h"
#include "platform/simkernel/SimKernelControl.h"

#include <algorithm>
#include <sys/stat.h>

namespace lockvaultd::testing {

namespace {

BubbleCalls gCalls;

std::string uidText(int32_t uid) {
    return std::to_string(uid);
}

int32_t uidOf(const platform::Dictionary& record) {
    return dict_get_int(record, kQLVUserSessionIDKey);
}

int fakeCreatePersona(int32_t uid) {
    gCalls.calls.push_back("persona+" + uidText(uid));
    return gCalls.failPersonaFor.count(uid) ? 3 : 0;
}

int fakeDestroyPersona(int32_t uid, int notify) {
    gCalls.calls.push_back("persona-" + uidText(uid) + " notify " + std::to_string(notify));
    return 0;
}

bool fakeSetSandbox(int32_t uid, const std::string& home, int flag) {
    gCalls.calls.push_back("sandbox+" + uidText(uid) + " " + home + " flag " + std::to_string(flag));
    return true;
}

void fakeRemoveSandbox(int32_t uid) {
    gCalls.calls.push_back("sandbox-" + uidText(uid));
}

bool fakeMount(platform::Dictionary& record) {
    gCalls.calls.push_back("mount " + uidText(uidOf(record)));
    return !gCalls.failMount;
}

bool fakeUnmount(platform::Dictionary& record, uint32_t flags) {
    gCalls.calls.push_back("unmount " + uidText(uidOf(record)) + " flags " + std::to_string(flags));
    return flags != 0 || !gCalls.failUnmountUnforced;
}

bool fakeBubblePopHolders() {
    return gCalls.bubblePopHolders;
}

bool fakeInLogout() {
    return gCalls.inLogout;
}

void fakeBubbleDidPop() {
    ++gCalls.bubbleDidPop;
}

} // namespace

bool BubbleCalls::has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

std::vector<std::string> BubbleCalls::starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& call : calls)
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

void SyncBubbleFixture::SetUp() {
    SessionTableFixture::SetUp();
    gCalls = {};
    LVSyncBubbleEnvironment& bubbles = env_.syncBubble;
    bubbles.anyBubblePopClients = fakeBubblePopHolders;
    bubbles.inLogoutProcess = fakeInLogout;
    bubbles.broadcastBubbleDidPop = fakeBubbleDidPop;
    bubbles.setSandboxHomedir = fakeSetSandbox;
    bubbles.removeSandboxHomedir = fakeRemoveSandbox;
    bubbles.createPersona = fakeCreatePersona;
    bubbles.destroyPersona = fakeDestroyPersona;
    bubbles.mountUserVolume = fakeMount;
    bubbles.unmountUserVolume = fakeUnmount;
    clock_ = platform::Clock::installManual();
    lv_make_queues(false);
}

void SyncBubbleFixture::TearDown() {
    drainSessionQueue();
    clock_.reset();
    SessionTableFixture::TearDown();
}

BubbleCalls& SyncBubbleFixture::bubble() {
    return gCalls;
}

LVSessionRecord SyncBubbleFixture::addUser(int32_t uid, bool foreground, platform::Dictionary extra) {
    extra[kQLVUserSessionHomeDirKey] = "/private/var/Users/" + shortNameForUID(uid);
    extra[kQLVUserSessionForegroundKey] = foreground;
    return addRecord(uid, std::move(extra));
}

LVSessionRecord SyncBubbleFixture::addNativeUser(int32_t uid) {
    lv_user_session_globals().isStratafs = true;
    lv_user_session_globals().isNative = true;
    int32_t bag = 0;
    EXPECT_EQ(jpk_create_bag(nullptr, 0, 0, &bag), 0u);
    EXPECT_EQ(jpk_set_system(bag, uid), 0u);
    EXPECT_EQ(jpk_unload_bag(bag), 0u);
    return addUser(uid, false, {{kQLVUserSessionVolumeDeviceNodeKey, "disk0s1s" + uidText(uid)}});
}

void SyncBubbleFixture::setBootArgs(const std::string& args) {
    ASSERT_TRUE(platform::simkernel::setBootArguments(args).ok());
}

void SyncBubbleFixture::drainSessionQueue() {
    if (auto queue = lv_queues().userSession)
        queue->sync([] {});
}

void SyncBubbleFixture::advance(int seconds) {
    clock_->advance(std::chrono::seconds(seconds));
    drainSessionQueue();
}

std::vector<int32_t> SyncBubbleFixture::bubbleTable() const {
    const auto& table = lv_user_session_globals().syncBubbleTable;
    return table ? *table : std::vector<int32_t>{};
}

platform::Dictionary SyncBubbleFixture::syncBagFile() const {
    auto value = platform::readPropertyListFile(hostPath(kLVUserSyncBagFile));
    return value && value->isDictionary() ? value->asDictionary() : platform::Dictionary{};
}

bool SyncBubbleFixture::syncBagFileExists() const {
    struct stat st {};
    return ::stat(hostPath(kLVUserSyncBagFile).c_str(), &st) == 0;
}

size_t SyncBubbleFixture::kernelSyncBags() const {
    platform::Value state(kernelState());
    const platform::Value* store = state.find("keyStore");
    const platform::Value* bags = store ? store->find("syncBags") : nullptr;
    if (bags && bags->isInteger())
        return size_t(bags->asInt());
    return bags && bags->isDictionary() ? bags->asDictionary().size() : 0;
}

platform::Array SyncBubbleFixture::keychainTransfers() const {
    platform::Array transfers;
    for (const auto& call : platform::keychain::recordedCalls()) {
        const platform::Value* fn = call.find(platform::keychain::kFunctionKey);
        if (fn && fn->isString() && fn->asString() == platform::keychain::kSyncBubbleTransfer)
            transfers.push_back(call);
    }
    return transfers;
}

std::vector<int32_t> SyncBubbleFixture::savedBubbleTable() const {
    auto file = sessionFile();
    auto blob = file.find(kLVSessionFileSyncBlobKey);
    if (blob == file.end() || !blob->second.isData())
        return {};
    auto value = platform::readPropertyList(blob->second.asData());
    std::vector<int32_t> uids;
    if (value && value->isArray())
        for (const auto& uid : value->asArray())
            uids.push_back(int32_t(uid.asInt()));
    return uids;
}

} // namespace lockvaultd::testing
