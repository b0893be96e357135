#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/svcmgr/ControlClient.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimeScale.h"
#include "tools/watch/StartOrder.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct DeviceOptions {
    // A root path of about 200 bytes, far past what a socket address holds.
    bool longRoot = false;
    // VELBIN_TIME_SCALE for svcmgr (hence its daemons) and for programs run(); most tests
    // take kTestTimeScale.
    double timeScale = 1.0;
    // Also runs simkernel on the root (before the hub and svcmgr, again after each reboot), so
    // daemons reach the key store and the other kernel facilities.
    bool withKernel = false;
    // The root as the build's restore tool (tools/watch, which the test target must depend
    // on) leaves it: the system keybag and the daemons' definitions, the keybag daemon's
    // early-boot pass among them, which svcmgr runs when it starts.
    bool restored = false;
};

// A simulated device for process tests: a fresh root as a restore leaves it (with the build's
// platform public key), booted once, then (in the order `watch up` starts a watch in) the
// kernel when asked for, the notification hub and svcmgr as child processes once start() is
// called. Daemons under test are service definitions svcmgr starts on demand; test clients
// are programs signed at build time, run() on this root. The test
// process itself uses the root too, so it can connect in-process as well.
//
// Everything started here is stopped and reaped when the object goes; on a failed test the
// logs (hub, svcmgr, each daemon) are printed first.
class Device {
public:
    explicit Device(DeviceOptions options = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& root() const { return root_; }
    // A device path ("/private/var/run") on the host.
    std::string hostPath(const std::string& devicePath) const { return root_ + devicePath; }
    double timeScale() const { return options_.timeScale; }
    // Lets processes of other users through the test's private directory above the root, for
    // attacks run as an unprivileged user.
    bool letOtherUsersThrough() const;
    // A copy of a built program beside the root, which another user can run whatever the
    // modes of the folders above the build tree; it goes with the device. Empty on failure.
    std::string reachableCopy(const std::string& program) const;

    // An on-demand daemon serving `services`, started with `arguments`; add keys as needed.
    static platform::Dictionary onDemandService(const std::string& label,
                                                const std::string& program,
                                                const std::vector<std::string>& services,
                                                const std::vector<std::string>& arguments = {});
    // Writes the definition ("Identifier" names it). svcmgr reads definitions when it starts, so
    // while it runs this restarts it, ending its daemons.
    platform::Status addService(const platform::Dictionary& definition);

    // simkernel when asked for, the hub, then svcmgr; returns once each answers.
    platform::Status start();
    // One of them alone, for tests of what runs without the others; each returns once it
    // answers, at once when it already runs.
    platform::Status startKernel();
    platform::Status startHub();
    platform::Status startServiceManager();
    // svcmgr (which ends its daemons), the hub, then simkernel.
    void stop();
    // The hub alone, for what clients do while it is gone.
    void stopHub();
    // Asks svcmgr over its socket to shut down (it ends its daemons); true once it has ended.
    bool shutDownServiceManager();
    // stop(), a simulated boot (the runtime directory emptied), then what ran before starts
    // again, in start()'s order (all of start() when nothing ran).
    platform::Status reboot();
    // What the harness does after a userspace reboot request: waits for svcmgr to end its
    // daemons and exit for the reboot, then reboot(). An error when svcmgr does not end in
    // time, or ends for another reason.
    platform::Status
    bootAfterUserspaceReboot(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    platform::Result<platform::svcmgr::ControlClient> control() const;
    // svcmgr's list entry of the label; empty when it has none.
    platform::Dictionary service(const std::string& label) const;
    // The daemon's pid; 0 while it does not run.
    pid_t servicePid(const std::string& label) const;
    // simkernel's pid; 0 while it does not run.
    pid_t kernelPid() const;

    struct RunResult {
        int exitCode = -1; // or 128 + signal; -1 when it could not start or timed out
        std::string out;
        std::string err;
    };
    // A program on this root, to its end; `env` ("NAME=value") on top of the device's.
    // Safe to call from several threads at once.
    RunResult run(const std::string& program, const std::vector<std::string>& args = {},
                  const std::vector<std::string>& env = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // `phone pair` with `args` (its --id and the rest) while `hopctl pair --open --yes` holds
    // pairing open on the watch, as a user confirming the code would; the phone's result.
    RunResult pairPhone(const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // A program on this root, not waited for: the device's environment with `env` on top;
    // the caller adds outputs, input, user or a handed-over socket and starts it.
    Process::Launch launch(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {}) const;
    // A program on this root (only VELBIN_ROOT set) started with its output appended to `out`:
    // an attacker, a flooder. Null when it could not start.
    std::unique_ptr<Process> startProgram(std::vector<std::string> argv,
                                          const std::string& out) const;
    // The simulated phone's state folder (its key and pins), private to this device; programs
    // run here and this process's phone links use it.
    std::string phoneState() const { return tmp_.file("phone"); }
    // A file beside the root, for outputs of programs started by hand.
    std::string scratch(const std::string& name) const { return tmp_.file(name); }

    // What the daemon of the label wrote (svcmgr keeps its stdout and stderr).
    std::string serviceLog(const std::string& label) const;
    // What svcmgr wrote, over every start and boot.
    std::string serviceManagerLog() const;
    // Every log of the hub, svcmgr and the daemons, each under its path.
    std::string logs() const;

private:
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;
    watch::StartOrder startOrder() const;
    platform::Status startPart(watch::StartOrder::Part part, std::unique_ptr<Process>& slot);
    void restore();

    DeviceOptions options_;
    TempDir tmp_;
    std::string root_;
    std::string definitions_;
    std::string harnessLogs_;
    std::unique_ptr<Process> kernel_;
    std::unique_ptr<Process> hub_;
    std::unique_ptr<Process> svcmgr_;
    std::atomic<int> runs_ = 0; // run() may be called from several threads at once
};

} // namespace testsupport
