#include "tests/platform/svcmgr/SvcmgrHarness.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/LocalSocket.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace svcmgrtest {

using namespace platform;
namespace protocol = platform::svcmgr::protocol;

// Longer than a socket address can hold, as CI clones and temporary roots can be.
static const std::string kLongName = "a-device-root-whose-path-is-longer-than-any-unix-socket-"
                                     "address-could-hold-on-its-own";

SvcmgrHarness::SvcmgrHarness() : tmp_("svcmgr") {
    root_ = tmp_.path() + "/" + kLongName;
    definitions_ = tmp_.path() + "/definitions";
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(definitions_);
    createFreshDeviceRoot(root_);
}

SvcmgrHarness::~SvcmgrHarness() {
    for (pid_t pid : byHand_) {
        ::kill(pid, SIGTERM);
        stopProcess(pid, SIGKILL);
    }
    if (svcmgr_) {
        if (auto c = svcmgr::ControlClient::connect(root_ + protocol::kSocketDevicePath))
            c->shutdown();
        stopProcess(svcmgr_, SIGKILL);
    }
    if (crierd_) {
        ::kill(crierd_, SIGTERM);
        stopProcess(crierd_, SIGKILL);
    }
}

// Waits for the process to end by itself for a while, then sends `signo`.
void SvcmgrHarness::stopProcess(pid_t pid, int signo) {
    bool gone = waitFor([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; },
                        std::chrono::seconds(10));
    if (gone)
        return;
    ::kill(pid, signo);
    ::waitpid(pid, nullptr, 0);
}

void SvcmgrHarness::define(const std::string& label, Dictionary extra) {
    Dictionary d{{"Identifier", label},
                 {"Executable", SVCTEST_DAEMON_PATH},
                 {"Services", Dictionary{{label, true}}}};
    for (auto& [key, value] : extra)
        d[key] = std::move(value);
    writePropertyListFile(definitions_ + "/" + label + ".plist", Value(d), PropertyListFormat::Xml);
}

void SvcmgrHarness::defineBootTask(const std::string& label, Dictionary environment) {
    Dictionary d{{"Identifier", label},
                 {"Executable", SVCTEST_DAEMON_PATH},
                 {"BootTask", true},
                 {"Environment", std::move(environment)}};
    writePropertyListFile(definitions_ + "/" + label + ".plist", Value(d), PropertyListFormat::Xml);
}

pid_t SvcmgrHarness::spawn(const std::vector<std::string>& argv, const std::string& outputPath,
                           const std::vector<std::string>& env) const {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("VELBIN_ROOT=", 0) != 0 && entry.rfind("VELBIN_TIME_SCALE=", 0) != 0)
            envStrings.push_back(entry);
    }
    envStrings.push_back("VELBIN_ROOT=" + root_);
    std::ostringstream scale;
    scale << scale_;
    envStrings.push_back("VELBIN_TIME_SCALE=" + scale.str());
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    const int errFd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing the test started outlives it, even when it dies.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (errFd >= 0) {
            ::dup2(errFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
        }
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    if (errFd >= 0)
        ::close(errFd);
    return pid > 0 ? pid : 0;
}

int SvcmgrHarness::run(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv, tmp_.file("tools.stderr"));
    int status = 0;
    if (!pid || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t SvcmgrHarness::startDaemonByHand(const std::vector<std::string>& env) {
    pid_t pid = spawn({SVCTEST_DAEMON_PATH}, tmp_.file("by-hand.log"), env);
    if (pid)
        byHand_.push_back(pid);
    return pid;
}

std::string SvcmgrHarness::handLog() const {
    auto text = readFile(tmp_.file("by-hand.log"));
    return text ? *text : "";
}

bool SvcmgrHarness::startNotifyd() {
    crierd_ = spawn({CRIERD_PATH}, tmp_.file("crierd.stderr"));
    const std::string socket = root_ + "/private/var/run/crierd.sock";
    return crierd_ && waitFor([&] { return svcmgr::LocalSocket::isLive(socket); });
}

bool SvcmgrHarness::start(double scale) {
    scale_ = scale;
    svcmgr_ = spawn({SVCMGR_PATH, "--root", root_, "--definitions", definitions_},
                    tmp_.file("svcmgr.stderr"));
    return svcmgr_ &&
           waitFor([&] { return std::filesystem::exists(root_ + protocol::kPidFileDevicePath); });
}

bool SvcmgrHarness::stop() {
    if (!svcmgr_)
        return true;
    if (auto c = svcmgr::ControlClient::connect(root_ + protocol::kSocketDevicePath))
        c->shutdown();
    const pid_t pid = svcmgr_;
    const bool gone = waitFor([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
    if (gone)
        svcmgr_ = 0;
    return gone;
}

std::string SvcmgrHarness::svcmgrLog() const {
    auto text = readFile(tmp_.file("svcmgr.stderr"));
    return text ? *text : "";
}

svcmgr::ControlClient SvcmgrHarness::control() {
    auto c = svcmgr::ControlClient::connect(root_ + protocol::kSocketDevicePath);
    if (!c)
        throw std::runtime_error("svcmgr does not answer");
    return std::move(*c);
}

Dictionary SvcmgrHarness::service(const std::string& label) {
    auto list = control().listServices();
    if (!list)
        return {};
    for (const auto& entry : *list) {
        const Value* l = entry.find(protocol::kListLabelKey);
        if (l && l->asString() == label)
            return entry.asDictionary();
    }
    return {};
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
    auto fd = svcmgr::LocalSocket::connect(root_ + protocol::kTubeDirectoryDevicePath + "/" +
                                           serviceName);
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
    auto text = readFile(root_ + protocol::kLogDirectoryDevicePath + "/" + label + ".log");
    return text ? *text : "";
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
