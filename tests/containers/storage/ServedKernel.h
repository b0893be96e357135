#pragma once

#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/server/SimKernelServer.h"

#include <gtest/gtest.h>
#include <memory>

namespace storagetest {

// The simulated kernel served in this process on the current device root: the unit tests'
// class changes ask it, as the daemon's do, and a test locks the device through it.
class ServedKernel {
public:
    ServedKernel() = default;
    ~ServedKernel() { stop(); }
    ServedKernel(const ServedKernel&) = delete;
    ServedKernel& operator=(const ServedKernel&) = delete;

    ::testing::AssertionResult start() {
        auto server = platform::simkernel::SimKernelServer::start();
        if (!server.ok())
            return ::testing::AssertionFailure() << server.error().description();
        server_ = *server;
        if (!installSystemBag())
            return ::testing::AssertionFailure() << "no system bag";
        return ::testing::AssertionSuccess();
    }
    void stop() {
        if (server_)
            server_->stop();
        server_.reset();
    }
    static void setLocked(bool locked) {
        ASSERT_TRUE(platform::simkernel::setDeviceLocked(locked).ok());
    }

private:
    // A restored device's bag, loaded as the system bag (unlocked), as the keybag daemon's
    // early-boot pass leaves it.
    static bool installSystemBag() {
        auto bag = platform::simkernel::makeSystemKeybagForRestore();
        if (!bag.ok())
            return false;
        DKObject service = DKRegistryEntryFromPath(kDKMasterPortDefault, kKeyStoreRegistryPath);
        DKConnect connect = 0;
        bool opened = DKServiceOpen(service, 0, &connect) == 0;
        DKObjectRelease(service);
        if (!opened)
            return false;
        uint64_t loaded[4] = {};
        uint32_t count = 4;
        bool installed =
            DKConnectCallMethod(connect, kKeyStoreMethodLoadBag, nullptr, 0, bag->data(),
                                bag->size(), loaded, &count, nullptr, nullptr) == 0 &&
            count >= 1;
        const uint64_t handle = loaded[0];
        const uint64_t system[] = {handle, uint64_t(int64_t(-1)), 0, 0};
        installed =
            installed && DKConnectCallMethod(connect, kKeyStoreMethodSetSystem, system, 4, nullptr,
                                             0, nullptr, nullptr, nullptr, nullptr) == 0;
        DKConnectCallMethod(connect, kKeyStoreMethodUnloadBag, &handle, 1, nullptr, 0, nullptr,
                            nullptr, nullptr, nullptr);
        DKServiceClose(connect);
        return installed;
    }

    std::shared_ptr<platform::simkernel::SimKernelServer> server_;
};

} // namespace storagetest
