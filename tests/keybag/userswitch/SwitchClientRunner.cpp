#include "tests/keybag/userswitch/SwitchClientRunner.h"

#include "platform/codesign/PlatformKey.h"
#include "tests/support/BuiltPrograms.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lockvaultd::testing {

namespace {

const char* programName(SwitchCaller caller) {
    switch (caller) {
    case SwitchCaller::None:
        return "switch_client_none";
    case SwitchCaller::All:
        return "switch_client_all";
    case SwitchCaller::BubbleDaemon:
        return "switch_client_bubble";
    }
    return "switch_client_none";
}

// The daemon verifies its callers with the platform key under the root.
void ensurePlatformKey(const std::string& root) {
    if (!std::filesystem::exists(root + platform::codesign::kPlatformPublicKeyDevicePath))
        (void)platform::codesign::installPublicKey(root, testsupport::platformPublicKeyFile());
}

} // namespace

SwitchClientRun::SwitchClientRun(const std::string& root, SwitchCaller caller,
                                 const std::vector<std::string>& script) {
    ensurePlatformKey(root);
    std::vector<std::string> argv{
        testsupport::builtProgram(std::string("tests/keybag/clients/") + programName(caller))};
    argv.insert(argv.end(), script.begin(), script.end());
    auto env = testsupport::environmentWith({"VELBIN_ROOT=" + root});
    auto process = testsupport::Process::start({argv, env, dir_.file("out"), ""});
    if (process.ok())
        process_ = std::move(*process);
    else
        why_ = process.error().description();
}

std::string SwitchClientRun::output() const {
    std::ifstream in(dir_.file("out"));
    std::stringstream text;
    text << in.rdbuf();
    return why_ + text.str();
}

bool SwitchClientRun::waitForOutput(const std::string& text) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output().find(text) == std::string::npos) {
        if (!process_ || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int SwitchClientRun::finish() {
    if (!process_)
        return -1;
    auto status = process_->wait(std::chrono::seconds(60));
    return status ? *status : -1;
}

} // namespace lockvaultd::testing
