#include "tests/keybag/support/KeybagHarness.h"

#include "keybag/launch/LVServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace lockvaultd::testing {

namespace {

constexpr auto kRunTimeout = std::chrono::seconds(60);

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lockvaultdProgram() {
    return testsupport::builtProgram("keybag/lockvaultd");
}

testsupport::DeviceOptions keybagDeviceOptions() {
    // Past what a socket address holds, as CI clones can be.
    return {.longRoot = true,
            .timeScale = testsupport::kTestTimeScale,
            .withKernel = true,
            .restored = true};
}

} // namespace

KeybagDevice::KeybagDevice() : device_(keybagDeviceOptions()) {
    // The daemon and its early-boot pass run by hand here (the tests look at the pass itself):
    // a service manager that a test starts must not run either again.
    for (const char* label : {kLVServiceLabel, kLVEarlyBootLabel})
        std::filesystem::remove(hostPath(platform::svcmgr::protocol::kDefinitionsDevicePath) + "/" +
                                label + ".plist");
    auto kernel = device_.startKernel();
    EXPECT_TRUE(kernel.ok()) << kernel.error().description();
}

KeybagDevice::~KeybagDevice() {
    // The device prints its own logs when it goes.
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s", daemonLogs().c_str());
    stopDaemon();
}

std::string KeybagDevice::hostPath(const std::string& devicePath) const {
    return device_.hostPath(devicePath);
}

void KeybagDevice::boot() {
    stopDaemon();
    auto rebooted = device_.reboot();
    ASSERT_TRUE(rebooted.ok()) << rebooted.error().description();
}

std::unique_ptr<testsupport::Process>
KeybagDevice::startLockvaultd(const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const std::string& output) {
    std::vector<std::string> argv{lockvaultdProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto launch = device_.launch(argv, env);
    launch.stdoutPath = output;
    auto process = testsupport::Process::start(launch);
    EXPECT_TRUE(process.ok()) << process.error().description();
    return process.ok() ? std::move(*process) : nullptr;
}

KeybagDevice::Run KeybagDevice::runLockvaultd(const std::vector<std::string>& args) {
    const std::string out = device_.scratch("run-" + std::to_string(++runs_) + ".log");
    auto process = startLockvaultd(args, {}, out);
    Run run;
    if (!process)
        return run;
    run.exitCode = process->wait(kRunTimeout).value_or(-1);
    run.out = readText(out);
    return run;
}

bool KeybagDevice::startDaemon(const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
    daemonOutput_ = device_.scratch("daemon-" + std::to_string(++runs_) + ".log");
    daemon_ = startLockvaultd(args, env, daemonOutput_);
    if (!daemon_)
        return false;
    // Past the port's check-in once the disk log is open.
    return testsupport::waitUntil([this] {
        auto state = platform::simkernel::dumpState();
        if (!state.ok() || !daemon_->running() ||
            daemonOutput().find("SESSION SETUP DONE") == std::string::npos)
            return false;
        auto ports = state->find("ports");
        return ports != state->end() && ports->second.find("43") &&
               daemonLog().find("runekeep not suported") != std::string::npos;
    });
}

void KeybagDevice::stopDaemon() {
    if (daemon_)
        daemon_->stop();
    daemon_.reset();
}

pid_t KeybagDevice::daemonPid() const {
    return daemon_ ? daemon_->pid() : 0;
}

bool KeybagDevice::daemonRunning() {
    return daemon_ && daemon_->running();
}

std::string KeybagDevice::daemonOutput() const {
    return readText(daemonOutput_);
}

std::string KeybagDevice::daemonLog() const {
    return readText(hostPath("/var/logs/lockvaultd.log"));
}

platform::Dictionary KeybagDevice::kernelState() const {
    auto state = platform::simkernel::dumpState();
    EXPECT_TRUE(state.ok());
    return state.ok() ? *state : platform::Dictionary{};
}

std::string KeybagDevice::logs() const {
    return daemonLogs() + device_.logs();
}

std::string KeybagDevice::daemonLogs() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(device_.scratch("")))
        if (entry.path().extension() == ".log")
            text += "==== " + entry.path().filename().string() + "\n" + readText(entry.path());
    return text + "==== lockvaultd.log\n" + daemonLog();
}

} // namespace lockvaultd::testing
