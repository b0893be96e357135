#pragma once

#include "platform/foundation/Value.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace lockvaultd::testing {

// A device for process tests of lockvaultd: a root as the restore tool leaves it (system
// keybag included), booted, with `simkernel` running as a child process. lockvaultd runs
// as the programs the build made: the early-boot pass to its end, the daemon in the
// background. The test process uses the same root, so it can ask the kernel directly.
class KeybagDevice {
public:
    KeybagDevice();
    ~KeybagDevice();
    KeybagDevice(const KeybagDevice&) = delete;
    KeybagDevice& operator=(const KeybagDevice&) = delete;

    const std::string& root() const { return root_; }
    std::string hostPath(const std::string& devicePath) const;

    // A reboot: the daemon and the kernel stop, the root boots, the kernel starts again.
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
    // The kernel's, the daemon's and every run's output, for a failed test.
    std::string logs() const;

private:
    void startKernel();
    void stopKernel();
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;

    testsupport::TempDir dir_{"keybagdev"};
    std::string root_;
    std::unique_ptr<testsupport::Process> kernel_;
    std::unique_ptr<testsupport::Process> daemon_;
    int runs_ = 0;
    std::string daemonOutput_;
};

} // namespace lockvaultd::testing
