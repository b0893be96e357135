#include "tests/platform/svcmgr/SvcmgrHarness.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/svcmgr/LocalSocket.h"
#include "tests/support/WaitUntil.h"

#include <stdexcept>
#include <unistd.h>

namespace svcmgrtest {

using namespace platform;
namespace protocol = platform::svcmgr::protocol;

static std::string fileText(const std::string& path) {
    auto text = readFile(path);
    return text ? *text : "";
}

void SvcmgrHarness::write(Dictionary definition, Dictionary extra) {
    for (auto& [key, value] : extra)
        definition[key] = std::move(value);
    auto written = device_.addService(definition);
    if (!written.ok())
        throw std::runtime_error(written.error().description());
}

void SvcmgrHarness::define(const std::string& label, Dictionary extra) {
    write({{"Identifier", label},
           {"Executable", SVCTEST_DAEMON_PATH},
           {"Services", Dictionary{{label, true}}}},
          std::move(extra));
}

void SvcmgrHarness::defineBootTask(const std::string& label, Dictionary environment) {
    write({{"Identifier", label},
           {"Executable", SVCTEST_DAEMON_PATH},
           {"BootTask", true},
           {"Environment", std::move(environment)}},
          {});
}

int SvcmgrHarness::run(const std::vector<std::string>& argv) {
    if (argv.empty())
        return -1;
    auto result = device_.run(argv[0], {argv.begin() + 1, argv.end()});
    return result.exitCode < 128 ? result.exitCode : -1;
}

pid_t SvcmgrHarness::startDaemonByHand(const std::vector<std::string>& env) {
    auto launch = device_.launch({SVCTEST_DAEMON_PATH}, env);
    launch.stdoutPath = device_.scratch("by-hand.log");
    auto process = testsupport::Process::start(launch);
    if (!process)
        return 0;
    byHand_.push_back(std::move(*process));
    return byHand_.back()->pid();
}

std::string SvcmgrHarness::handLog() const {
    return fileText(device_.scratch("by-hand.log"));
}

bool SvcmgrHarness::startNotifyd() {
    return device_.startHub().ok();
}

bool SvcmgrHarness::start() {
    return device_.startServiceManager().ok();
}

bool SvcmgrHarness::stop() {
    return device_.shutDownServiceManager();
}

std::string SvcmgrHarness::svcmgrLog() const {
    return device_.serviceManagerLog();
}

svcmgr::ControlClient SvcmgrHarness::control() {
    auto c = device_.control();
    if (!c)
        throw std::runtime_error("svcmgr does not answer");
    return std::move(*c);
}

Dictionary SvcmgrHarness::service(const std::string& label) {
    return device_.service(label);
}

int64_t SvcmgrHarness::number(const std::string& label, const char* key) {
    auto entry = service(label);
    auto it = entry.find(key);
    return it == entry.end() ? -1 : it->second.asInt();
}

std::string SvcmgrHarness::state(const std::string& label) {
    auto entry = service(label);
    auto it = entry.find(protocol::kListStateKey);
    return it == entry.end() ? "" : it->second.asString();
}

Dictionary SvcmgrHarness::activity(const std::string& name) {
    auto list = control().listActivities();
    if (!list)
        return {};
    for (const auto& entry : *list) {
        const Value* n = entry.find(protocol::kActivityNameKey);
        if (n && n->asString() == name)
            return entry.asDictionary();
    }
    return {};
}

std::string SvcmgrHarness::ask(const std::string& serviceName, const std::string& line) {
    auto fd = svcmgr::LocalSocket::connect(device_.hostPath(protocol::kTubeDirectoryDevicePath) +
                                           "/" + serviceName);
    if (!fd)
        return "";
    std::string request = line + "\n";
    if (::write(fd->get(), request.data(), request.size()) != ssize_t(request.size()))
        return "";
    std::string reply;
    char c;
    while (::read(fd->get(), &c, 1) == 1 && c != '\n')
        reply += c;
    return reply;
}

std::string SvcmgrHarness::log(const std::string& label) const {
    return device_.serviceLog(label);
}

size_t SvcmgrHarness::countInLog(const std::string& label, const std::string& text) const {
    const std::string all = log(label);
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

bool SvcmgrHarness::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return testsupport::waitUntil(pred, timeout);
}

} // namespace svcmgrtest
