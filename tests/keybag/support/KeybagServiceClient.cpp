#include "tests/keybag/support/KeybagServiceClient.h"

#include "platform/foundation/PropertyList.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimeScale.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace lockvaultd::testing {

namespace {

const char* programName(KeybagCaller caller) {
    switch (caller) {
    case KeybagCaller::None:
        return "keybag_client_none";
    case KeybagCaller::Device:
        return "keybag_client_device";
    case KeybagCaller::DeviceString:
        return "keybag_client_device_string";
    case KeybagCaller::DeviceNumber:
        return "keybag_client_device_number";
    case KeybagCaller::Backup:
        return "keybag_client_backup";
    case KeybagCaller::Stash:
        return "keybag_client_stash";
    case KeybagCaller::All:
        return "keybag_client_all";
    case KeybagCaller::SessionLoad:
        return "keybag_client_sessionload";
    case KeybagCaller::Sessions:
        return "keybag_client_sessions";
    }
    return "keybag_client_none";
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void parseOutput(KeybagReply& reply) {
    const std::string prefix = "error: ";
    if (reply.output.rfind(prefix, 0) != 0)
        return;
    size_t eol = reply.output.find('\n');
    if (eol == std::string::npos)
        return;
    reply.error = std::stoi(reply.output.substr(prefix.size(), eol - prefix.size()));
    std::string xml = reply.output.substr(eol + 1);
    auto value =
        platform::readPropertyList({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
    if (!value || !value->isArray())
        return;
    reply.values = value->asArray();
    reply.answered = true;
}

} // namespace

KeybagReply callKeybagService(const std::string& root, KeybagCaller caller,
                              const std::string& operation,
                              const std::vector<std::string>& arguments) {
    std::vector<std::string> args{operation};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return runKeybagClient(root, programName(caller), args);
}

KeybagReply runKeybagClient(const std::string& root, const std::string& program,
                            const std::vector<std::string>& arguments) {
    testsupport::TempDir dir("keybagclient");
    std::vector<std::string> argv{
        testsupport::builtProgram(std::string("tests/keybag/clients/") + program)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto env =
        testsupport::environmentWith({"VELBIN_ROOT=" + root, testsupport::timeScaleVariable()});
    KeybagReply reply;
    auto process = testsupport::Process::start({argv, env, dir.file("out"), dir.file("err")});
    if (!process.ok()) {
        reply.output = process.error().description();
        return reply;
    }
    auto status = (*process)->wait(std::chrono::seconds(60));
    reply.output = readText(dir.file("out"));
    if (status != 0) {
        reply.output += "\nstderr: " + readText(dir.file("err"));
        return reply;
    }
    parseOutput(reply);
    return reply;
}

} // namespace lockvaultd::testing
