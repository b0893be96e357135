#pragma once

#include "platform/foundation/Value.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/server/SimKernelServer.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace simkerneltest {

// A fresh device root with a long path (socket addresses cannot hold it) and the simulated
// kernel served in this process.
class SimKernelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void startKernel();
    void stopKernel();
    // A kernel process that ended and came back: same root, state from the files.
    void restartKernel();
    // Stops the kernel, boots the root and starts the kernel again.
    void bootDevice();

    const std::string& root() const { return root_; }

private:
    testsupport::TempDir dir_{"simkernel"};
    std::string root_;
    std::shared_ptr<platform::simkernel::SimKernelServer> server_;
};

// The address scalar of a buffer, as the daemon passes it.
inline uint64_t address(const std::string& bytes) {
    return uint64_t(uintptr_t(bytes.data()));
}

// One user client of the key store (or another class), opened as the daemon opens it.
class UserClient {
public:
    struct Answer {
        DKReturn code = 0;
        std::vector<uint64_t> scalars;
        platform::Data bytes;
    };

    explicit UserClient(const char* className = kKeyStoreClassName);
    ~UserClient();
    UserClient(const UserClient&) = delete;
    UserClient& operator=(const UserClient&) = delete;

    bool isOpen() const { return connect_ != 0; }
    DKConnect connect() const { return connect_; }

    Answer call(uint32_t selector, std::vector<uint64_t> scalars,
                const platform::Data& structIn = {}, uint32_t scalarCapacity = 4,
                size_t structCapacity = 32768) const;

    // Key-store shortcuts: the new handle, or 0 with the code in ADD_FAILURE.
    int32_t createBag(const std::string& passcode = {}) const;
    platform::Data saveBag(int32_t handle) const;
    Answer loadBag(const platform::Data& bytes) const;
    DKReturn setSystem(int32_t handle, const std::string* passcode = nullptr) const;
    DKReturn unlock(int32_t handle, const std::string& passcode) const;
    uint32_t lockState(int32_t handle) const;
    // The system bag made from a new bag, loaded handle unloaded (as the early-boot pass).
    void installSystemBag(const std::string& passcode = {}) const;

private:
    DKConnect connect_ = 0;
};

} // namespace simkerneltest
