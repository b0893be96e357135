#pragma once

#include "platform/foundation/Value.h"
#include "tests/support/Device.h"

#include <string>
#include <sys/types.h>

namespace harnesstest {

inline constexpr const char* kEchoLabel = "com.velbin.test.harness-echo";
inline constexpr const char* kEchoService = "com.velbin.test.harness.echo";

// The programs of this directory.
std::string echoDaemonPath();
std::string clientPath();
std::string signedClientPath();
std::string otherKeyClientPath();
std::string execClientPath();
std::string signedExecClientPath();

// The echo daemon as an on-demand service of the device.
platform::Dictionary echoServiceDefinition();

// What one run of a client printed: its own pid and the reply it got.
struct ClientReport {
    pid_t pid = 0;
    platform::Dictionary reply;
};

// The value under key; null when absent.
platform::Value field(const platform::Dictionary& d, const std::string& key);

// Runs the client program against the echo service; the test fails when it does not answer.
ClientReport runClient(testsupport::Device& device, const std::string& program,
                       const std::vector<std::string>& args);

} // namespace harnesstest
