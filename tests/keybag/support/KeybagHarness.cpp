#include "tests/keybag/support/KeybagHarness.h"

#include "keybag/launch/LVServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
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

// Daemons' fixed waits shrink; nothing in these tests waits for a real one.
constexpr const char* kTimeScale = "VELBIN_TIME_SCALE=0.01";
constexpr auto kRunTimeout = std::chrono::seconds(60);

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string program(const char* relative) {
    return testsupport::builtProgram(relative);
}

} // namespace

KeybagDevice::KeybagDevice() {
    root_ = dir_.path() + "/root";
    // Past what a socket address holds, as CI clones can be.
    while (root_.size() < 160)
        root_ += "/a-long-device-root";
    std::filesystem::create_directories(root_);
    platform::setDeviceRoot(root_);
    testsupport::Process::Launch restore{{program("tools/watch/watch"), "restore", root_},
                                       environment(),
                                       dir_.file("restore.log"),
                                       {}};
    auto process = testsupport::Process::start(restore);
    EXPECT_TRUE(process.ok());
    if (process.ok()) {
        EXPECT_EQ((*process)->wait(kRunTimeout), 0) << readText(dir_.file("restore.log"));
    }
    // The daemon and its early-boot pass run by hand here (the tests look at the pass itself):
    // a service manager that a test starts must not run either again.
    for (const char* label : {kLVServiceLabel, kLVEarlyBootLabel})
        std::filesystem::remove(root_ + platform::svcmgr::protocol::kDefinitionsDevicePath + "/" +
                                label + ".plist");
    EXPECT_TRUE(platform::simulateBoot(root_).ok());
    startKernel();
}

KeybagDevice::~KeybagDevice() {
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s", logs().c_str());
    stopDaemon();
    stopKernel();
}

std::string KeybagDevice::hostPath(const std::string& devicePath) const {
    return platform::DevicePath(devicePath);
}

std::vector<std::string> KeybagDevice::environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> overrides{"VELBIN_ROOT=" + root_, kTimeScale};
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    return testsupport::environmentWith(overrides);
}

void KeybagDevice::startKernel() {
    testsupport::Process::Launch launch{{program("platform/simkernel/simkernel"), "--root", root_},
                                    environment(),
                                    dir_.file("simkernel.log"),
                                    {}};
    auto process = testsupport::Process::start(launch);
    ASSERT_TRUE(process.ok()) << process.error().description();
    kernel_ = std::move(*process);
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::simkernel::isRunning(); },
                                       std::chrono::seconds(20)))
        << "simkernel does not answer";
}

void KeybagDevice::stopKernel() {
    if (kernel_)
        kernel_->stop();
    kernel_.reset();
}

void KeybagDevice::boot() {
    stopDaemon();
    stopKernel();
    ASSERT_TRUE(platform::simulateBoot(root_).ok());
    startKernel();
}

KeybagDevice::Run KeybagDevice::runLockvaultd(const std::vector<std::string>& args) {
    std::string out = dir_.file("run-" + std::to_string(++runs_) + ".log");
    std::vector<std::string> argv{program("keybag/lockvaultd")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto process = testsupport::Process::start({argv, environment(), out, {}});
    Run run;
    if (!process.ok())
        return run;
    run.exitCode = (*process)->wait(kRunTimeout).value_or(-1);
    run.out = readText(out);
    return run;
}

bool KeybagDevice::startDaemon(const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
    std::vector<std::string> argv{program("keybag/lockvaultd")};
    argv.insert(argv.end(), args.begin(), args.end());
    daemonOutput_ = dir_.file("daemon-" + std::to_string(++runs_) + ".log");
    auto process = testsupport::Process::start({argv, environment(env), daemonOutput_, {}});
    if (!process.ok())
        return false;
    daemon_ = std::move(*process);
    // Past the port's check-in once the disk log is open (start-up step 8).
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
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().extension() == ".log")
            text += "==== " + entry.path().filename().string() + "\n" + readText(entry.path());
    }
    return text + "==== lockvaultd.log\n" + daemonLog();
}

} // namespace lockvaultd::testing
