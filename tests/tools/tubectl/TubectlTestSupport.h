#pragma once

#include "platform/foundation/Value.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tubectltest {

using namespace std::chrono_literals;

// A device whose root path is far longer than a socket address holds, with the build's
// platform public key installed, as a restore leaves it; the hub and svcmgr start when a test
// asks device() for them. Scratch files live beside it.
class TestRoot {
public:
    const std::string& path() const { return device_.root(); }
    std::string scratch(const std::string& name) const { return device_.scratch(name); }
    testsupport::Device& device() { return device_; }
    const testsupport::Device& device() const { return device_; }

private:
    testsupport::Device device_{{.longRoot = true}};
};

// Paths from the build.
std::string tubectlPath();
std::string testServerPath();
std::string platformKeyPath();

struct RunOptions {
    std::string input;            // standard input
    std::vector<std::string> env; // "NAME=value", added or replacing
    std::optional<uid_t> uid;     // run as this user (and its group), not root

    static RunOptions withInput(std::string text) {
        RunOptions o;
        o.input = std::move(text);
        return o;
    }
    static RunOptions withEnv(std::vector<std::string> entries) {
        RunOptions o;
        o.env = std::move(entries);
        return o;
    }
    static RunOptions asUser(uid_t uid) {
        RunOptions o;
        o.uid = uid;
        return o;
    }
};

// A program run on a root (VELBIN_ROOT set), its output in files. $VELBIN_PLATFORM_KEY is
// removed unless `env` sets it, so no test depends on the caller's environment.
class Process {
public:
    Process(const TestRoot& root, const std::string& program, const std::vector<std::string>& args,
            const RunOptions& options = {});
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // -1 when it could not start.
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    // The exit status, or 128 + signal; none while it still runs after `timeout`.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = 30s);
    // Until a line of stdout starts with `prefix`; false after `timeout`.
    bool waitForLine(const std::string& prefix, std::chrono::milliseconds timeout = 10s) const;
    std::string out() const;
    std::string err() const;

private:
    std::string outPath_;
    std::string errPath_;
    // Killed and reaped with this; when it could not start, waitExit() says 127, as a shell
    // does.
    std::unique_ptr<testsupport::Process> process_;
    bool started_ = false;
};

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// tubectl with `args` on the root, to its end.
ToolResult runTubectl(const TestRoot& root, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The property lists tubectl printed, one after another.
std::vector<platform::Value> plistsIn(const std::string& out);

// A root with the test server serving kService, for tests that run tubectl against it.
class ServerTest : public ::testing::Test {
protected:
    static constexpr const char* kService = "com.velbin.test.tubectl";

    void SetUp() override {
        server_ =
            std::make_unique<Process>(root_, testServerPath(), std::vector<std::string>{kService});
        ASSERT_TRUE(server_->waitForLine("ready")) << server_->out() << server_->err();
    }

    ToolResult tubectl(const std::vector<std::string>& args, const RunOptions& options = {}) {
        return runTubectl(root_, args, options);
    }

    TestRoot root_;
    std::unique_ptr<Process> server_;
};

} // namespace tubectltest
