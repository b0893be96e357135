#pragma once

#include "platform/foundation/Value.h"
#include "platform/simkernel/server/SimKernelServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lockvaultd::testing {

// A fresh, booted device root with the simulated kernel served in this process, and the
// keybag code's log lines collected.
class KeybagKernelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& root() const { return root_; }
    std::string hostPath(const std::string& devicePath) const { return root_ + devicePath; }

    // A new bag in the key store made the system bag, as the early-boot pass leaves it.
    void installSystemBag();
    // The kernel's state dump.
    platform::Dictionary kernelState() const;
    // The IV a locker holds; empty when it holds nothing.
    platform::Data lockerIV(uint32_t lockerId) const;
    // The "_QLVIV" of a keybag file; empty when it is not a wrapper.
    platform::Data fileIV(const std::string& devicePath) const;
    bool fileExists(const std::string& devicePath) const;

    // Lines logged by the keybag-file code and the daemon log since the test began.
    const std::vector<std::string>& logLines() const;
    bool logged(const std::string& fragment) const;

private:
    testsupport::TempDir dir_{"keybag"};
    std::string root_;
    std::shared_ptr<platform::simkernel::SimKernelServer> kernel_;
};

} // namespace lockvaultd::testing
