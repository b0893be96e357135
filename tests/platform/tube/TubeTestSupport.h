#pragma once

#include "platform/log/LogSink.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tubetest {

using namespace std::chrono_literals;

// A device root whose path is about 200 bytes long, far past what a socket address holds;
// every tube test runs under one.
class LongRoot {
public:
    LongRoot();
    const std::string& path() const { return path_; }

private:
    testsupport::TempDir dir_;
    std::string path_;
};

// Polls pred every few milliseconds; false when the time runs out first.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s);

// A program of this test tree, run with extra environment entries; the test reads the lines
// of its stdout. With a descriptor to hand over, the child gets it as descriptor 3 with
// LISTEN_FDS=1, LISTEN_PID=<its pid> and LISTEN_FDNAMES=<name>.
class ChildProcess {
public:
    using Handover = testsupport::Process::Handover;

    static std::unique_ptr<ChildProcess> spawn(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const std::vector<std::string>& env = {},
                                               std::optional<Handover> handover = std::nullopt);
    ~ChildProcess();

    pid_t pid() const { return process_->pid(); }
    // The next line it wrote; none once it has ended without another or after `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 10s);
    void kill(int signal) { process_->kill(signal); }
    // The exit status, or 128 + signal; none while it still runs after `timeout`.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = 10s) {
        return process_->wait(timeout);
    }

private:
    ChildProcess() = default;
    std::optional<std::string> nextLine();

    testsupport::TempDir dir_{"tubechild"};
    std::unique_ptr<testsupport::Process> process_;
    size_t read_ = 0; // how much of its output readLine has passed
};

// Every log line of this process while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<platform::log::LogLine> lines() const;
    bool contains(const std::string& text) const;
    size_t count(const std::string& text) const;

private:
    struct Shared {
        mutable std::mutex mutex;
        std::vector<platform::log::LogLine> lines;
    };
    std::shared_ptr<Shared> shared_;
};

// Paths of the helper programs, from the build.
std::string echoServerPath();
std::string clientPath();
std::string signedClientPath();
std::string platformPublicKeyPath();

} // namespace tubetest
