#include "tests/tools/tubectl/TubectlTestSupport.h"

#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tubectltest {

TestRoot::TestRoot() {
    path_ = dir_.path() + "/root";
    while (path_.size() < 200)
        path_ += "/a-rather-long-directory-name";
    std::filesystem::create_directories(path_);
    if (!platform::createFreshDeviceRoot(path_).ok() ||
        !platform::codesign::installPublicKey(path_, platformPublicKeyPath()).ok())
        throw std::runtime_error("cannot make the device root " + path_);
}

static std::string keyOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

static std::vector<std::string> environmentFor(const TestRoot& root, const RunOptions& options) {
    std::vector<std::string> extra = options.env;
    extra.push_back("VELBIN_ROOT=" + root.path());
    const std::vector<std::string> removed{"VELBIN_PLATFORM_KEY"};
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string key = keyOf(*e);
        bool drop = false;
        for (const auto& x : extra)
            drop = drop || keyOf(x) == key;
        for (const auto& x : removed)
            drop = drop || x == key;
        if (!drop)
            out.push_back(*e);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

static std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

Process::Process(const TestRoot& root, const std::string& program,
                 const std::vector<std::string>& args, const RunOptions& options) {
    static std::atomic<int> counter{0};
    std::string stem = root.scratch("run" + std::to_string(counter++));
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    std::string inPath = stem + ".in";
    if (!platform::writeFileAtomically(inPath, options.input).ok())
        return;
    std::vector<std::string> envStrings = environmentFor(root, options);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> envp = pointersTo(envStrings), argv = pointersTo(argStrings);
    int in = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::optional<uid_t> uid = options.uid;
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Nothing a test starts outlives it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (uid && (::setgroups(0, nullptr) < 0 || ::setresgid(*uid, *uid, *uid) < 0 ||
                    ::setresuid(*uid, *uid, *uid) < 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    for (int fd : {in, out, err})
        if (fd >= 0)
            ::close(fd);
}

Process::~Process() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        waitExit();
    }
}

std::optional<int> Process::waitExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || reaped_)
        return std::nullopt;
    int status = 0;
    if (!testsupport::waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout,
                                2ms))
        return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Process::waitForLine(const std::string& prefix, std::chrono::milliseconds timeout) const {
    return testsupport::waitUntil(
        [&] {
            std::istringstream lines(out());
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(prefix, 0) == 0)
                    return true;
            return false;
        },
        timeout);
}

std::string Process::out() const {
    auto text = platform::readFile(outPath_);
    return text.ok() ? *text : "";
}

std::string Process::err() const {
    auto text = platform::readFile(errPath_);
    return text.ok() ? *text : "";
}

ToolResult runTubectl(const TestRoot& root, const std::vector<std::string>& args,
                      const RunOptions& options) {
    Process p(root, tubectlPath(), args, options);
    ToolResult result;
    result.status = p.waitExit().value_or(-1);
    result.out = p.out();
    result.err = p.err();
    return result;
}

std::vector<platform::Value> plistsIn(const std::string& out) {
    static const std::string kEnd = "</plist>";
    std::vector<platform::Value> found;
    size_t start = 0;
    for (size_t end = out.find(kEnd); end != std::string::npos; end = out.find(kEnd, start)) {
        end += kEnd.size();
        start = out.find('<', start);
        auto bytes = reinterpret_cast<const uint8_t*>(out.data() + start);
        auto value = platform::readXmlPropertyList({bytes, end - start});
        found.push_back(value.ok() ? *value : platform::Value("(unreadable)"));
        start = end;
    }
    return found;
}

std::string tubectlPath() {
    return TUBECTL_PATH;
}
std::string testServerPath() {
    return TUBECTL_TEST_SERVER;
}
std::string svcmgrPath() {
    return TUBECTL_SVCMGR;
}
std::string platformKeyPath() {
    return TUBECTL_PLATFORM_KEY;
}
std::string platformPublicKeyPath() {
    return TUBECTL_PLATFORM_PUBKEY;
}

} // namespace tubectltest
