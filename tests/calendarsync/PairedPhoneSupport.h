#pragma once

// hopd on a test device and the phone paired with it through the ceremony: what the tests
// that drive companion sync from this program start with.
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace calendarsynctest {

// Starts `device` with hopd, pairs phone `id` and leaves its link, after its hello, in `link`.
// Fails the running test at the first step that does not work.
inline void startWithPairedPhone(testsupport::Device& device, const std::string& id,
                                 std::unique_ptr<phone::PhoneLink>& link) {
    auto added = device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath(), {}));
    ASSERT_TRUE(added.ok()) << added.error().description();
    auto started = device.start();
    ASSERT_TRUE(started.ok()) << started.error().description();
    const std::string socket = platform::DevicePath(platform::hop::kHOPLinkSocketPath);
    ASSERT_TRUE(testsupport::waitUntil([&] { return platform::tube::UnixSocket::isLive(socket); },
                                       std::chrono::seconds(20)));
    auto paired = device.pairPhone({"--id", id, "--name", "Phone"});
    ASSERT_EQ(paired.exitCode, 0) << paired.err;
    auto connected = phone::PhoneLink::connectAt(socket);
    ASSERT_TRUE(connected.ok());
    link = std::move(*connected);
    ASSERT_TRUE(link->hello(id, "Phone").ok());
}

} // namespace calendarsynctest
