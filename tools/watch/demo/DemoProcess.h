#pragma once

#include "platform/foundation/Result.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace watch::demo {

// A program the scenario runs. Its standard output and error go to files, not pipes, so the
// daemons it may leave behind hold nothing of ours open; its input is a file or /dev/null.
class DemoProcess {
public:
    struct Launch {
        std::vector<std::string> argv;
        std::vector<std::string> environment; // "NAME=value", the whole of it
        std::string outputPath;
        std::string errorPath;
        std::string inputPath; // empty: /dev/null
    };

    static platform::Result<std::unique_ptr<DemoProcess>> start(const Launch& launch);
    // One that still runs is stopped.
    ~DemoProcess();
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::vector<std::string>& argv() const { return launch_.argv; }
    bool running();
    // Until it ends: its exit status, or 128 + the signal that ended it.
    int wait();
    // SIGTERM, then wait().
    int stop();
    // What it wrote so far.
    std::string output() const;
    std::string errors() const;

private:
    DemoProcess(pid_t pid, Launch launch) : pid_(pid), launch_(std::move(launch)) {}

    pid_t pid_;
    Launch launch_;
    int status_ = -1;
};

} // namespace watch::demo
