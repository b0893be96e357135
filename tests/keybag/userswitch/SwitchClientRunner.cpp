#include "tests/keybag/userswitch/SwitchClientRunner.h"

#include "platform/codesign/PlatformKey.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/WaitUntil.h"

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
    // Without a process, only what it already wrote.
    return testsupport::waitUntil([&] { return output().find(text) != std::string::npos; },
                                  process_ ? std::chrono::seconds(30) : std::chrono::seconds(0),
                                  std::chrono::milliseconds(20));
}

int SwitchClientRun::finish() {
    if (!process_)
        return -1;
    auto status = process_->wait(std::chrono::seconds(60));
    return status ? *status : -1;
}

} // namespace lockvaultd::testing
