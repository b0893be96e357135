#pragma once

#include "platform/foundation/Result.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A child process of the test. It dies with the test (parent-death signal), starts with only
// descriptors 0-2 (stdin from /dev/null), and is killed and reaped when the object goes.
// The parent-death signal follows the thread that started it, so start children from the
// test's own thread.
class Process {
public:
    // A listening socket handed over as descriptor 3, with LISTEN_FDS=1, LISTEN_PID=<its pid>
    // and LISTEN_FDNAMES=<name>, as a service manager hands its sockets over.
    struct Handover {
        int fd = -1;
        std::string name;
    };
    struct Launch {
        std::vector<std::string> argv; // argv[0] is the program's path
        std::vector<std::string> env;  // the whole environment, "NAME=value"
        std::string stdoutPath = {};   // appended to; empty: /dev/null
        std::string stderrPath = {};   // empty: same as stdout
        std::string stdinPath = {};    // empty: /dev/null
        std::optional<uid_t> uid = {}; // runs as this user and its group, without supplements
        std::optional<Handover> handover = {};
    };

    // Returns once the program has been exec'ed, or with why it could not be.
    static platform::Result<std::unique_ptr<Process>> start(const Launch& launch);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Reaps it when it has ended.
    bool running();
    // Its exit status, or 128 + the signal that ended it; none while it runs past `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL once `grace` has passed; the status it ended with.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    void kill(int signo);

private:
    explicit Process(pid_t pid) : pid_(pid) {}
    bool reap(int options);

    pid_t pid_;
    std::optional<int> status_;
};

// This process's environment with `overrides` ("NAME=value") replacing the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides);

} // namespace testsupport
