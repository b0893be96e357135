#include "tests/keybag/support/KeybagKernelTest.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/keystore/LVSecureSave.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Format.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"

#include <mutex>
#include <sys/stat.h>

namespace lockvaultd::testing {

namespace {

std::mutex gLogMutex;
std::vector<std::string> gLogLines;

void collect(const char* name, const char* format, std::span<const platform::log::FormatArg> args) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogLines.push_back(std::string(name ? name : "") + ": " +
                        platform::log::formatV(format, args));
}

} // namespace

void KeybagKernelTest::SetUp() {
    root_ = dir_.path() + "/root";
    ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
    ASSERT_TRUE(platform::simulateBoot(root_).ok());
    platform::setDeviceRoot(root_);
    auto kernel = platform::simkernel::SimKernelServer::start();
    ASSERT_TRUE(kernel.ok()) << kernel.error().description();
    kernel_ = *kernel;
    platform::simkernel::setRebootStopsCallerForTesting(false);
    jpk_reset_connection_for_testing();
    // The daemon's queues, as its start-up makes them; the code asserts or enters them.
    if (!lv_queues().passcode)
        lv_make_queues(false);
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        gLogLines.clear();
    }
    set_log_function(collect);
    set_logv_function(collect);
}

void KeybagKernelTest::TearDown() {
    set_log_function(nullptr);
    set_logv_function(nullptr);
    if (kernel_)
        kernel_->stop();
    kernel_.reset();
}

void KeybagKernelTest::installSystemBag() {
    int32_t handle = 0;
    ASSERT_EQ(jpk_create_bag(nullptr, 0, 0, &handle), 0u);
    ASSERT_EQ(jpk_set_system(handle, 0), 0u);
    ASSERT_EQ(jpk_unload_bag(handle), 0u);
}

platform::Dictionary KeybagKernelTest::kernelState() const {
    auto state = platform::simkernel::dumpState();
    EXPECT_TRUE(state.ok());
    return state.ok() ? *state : platform::Dictionary{};
}

platform::Data KeybagKernelTest::lockerIV(uint32_t lockerId) const {
    uint8_t record[kLVWipeInfoSize] = {};
    size_t size = sizeof(record);
    if (loadBlastableBytes(lockerId, record, &size) != 0 || size != kLVWipeInfoSize)
        return {};
    LVWipeInfo info = LVWipeInfo::decode(record);
    return platform::Data(info.iv.begin(), info.iv.end());
}

platform::Data KeybagKernelTest::fileIV(const std::string& devicePath) const {
    auto plist = platform::readPropertyListFile(hostPath(devicePath));
    if (!plist)
        return {};
    const platform::Value* iv = plist->find(kLVWrapperIVKey);
    return iv && iv->isData() ? iv->asData() : platform::Data{};
}

bool KeybagKernelTest::fileExists(const std::string& devicePath) const {
    struct stat st {};
    return ::lstat(platform::DevicePath(devicePath).c_str(), &st) == 0;
}

const std::vector<std::string>& KeybagKernelTest::logLines() const {
    return gLogLines;
}

bool KeybagKernelTest::logged(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(gLogMutex);
    for (const auto& line : gLogLines) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace lockvaultd::testing
