#pragma once

#include "platform/foundation/Value.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace lockvaultd::testing {

// A device for process tests of lockvaultd: a testsupport::Device restored by the restore
// tool (system keybag included), booted, with `simkernel` running. The tests look at the
// daemon's own start-up, so lockvaultd runs by hand rather than from its definitions: the
// early-boot pass to its end, the daemon in the background. The hub and svcmgr start when a
// test asks device() for them. The test process uses the same root, so it can ask the kernel
// directly.
class KeybagDevice {
public:
    KeybagDevice();
    ~KeybagDevice();
    KeybagDevice(const KeybagDevice&) = delete;
    KeybagDevice& operator=(const KeybagDevice&) = delete;

    const std::string& root() const { return device_.root(); }
    std::string hostPath(const std::string& devicePath) const;
    testsupport::Device& device() { return device_; }

    // A reboot: the daemon stops, the device reboots (what of it ran starts again).
    void boot();

    struct Run {
        int exitCode = -1; // 128 + signal when one ended it
        std::string out;
    };
    // `lockvaultd` with the arguments, to its end.
    Run runLockvaultd(const std::vector<std::string>& args = {"--init"});

    // The daemon in the background, with `env` ("NAME=value") on top of the device's; returns
    // once it has checked in its notification port.
    bool startDaemon(const std::vector<std::string>& args = {},
                     const std::vector<std::string>& env = {});
    // The daemon's pid; 0 when none was started.
    pid_t daemonPid() const;
    void stopDaemon();
    bool daemonRunning();
    // What the daemon started last wrote to its standard output.
    std::string daemonOutput() const;
    // The daemon's disk log "/var/logs/lockvaultd.log".
    std::string daemonLog() const;

    platform::Dictionary kernelState() const;
    // The device's, the daemon's and every run's output, for a failed test.
    std::string logs() const;

private:
    // Every run's output and the daemon's disk log.
    std::string daemonLogs() const;
    std::unique_ptr<testsupport::Process> startLockvaultd(const std::vector<std::string>& args,
                                                          const std::vector<std::string>& env,
                                                          const std::string& output);

    testsupport::Device device_;
    std::unique_ptr<testsupport::Process> daemon_; // after the device, so it ends first
    int runs_ = 0;
    std::string daemonOutput_;
};

} // namespace lockvaultd::testing
