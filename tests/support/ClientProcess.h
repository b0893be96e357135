#pragma once

#include "tests/support/Device.h"
#include "tests/support/Process.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A client program of the build run on a device in the background, its output kept in a file
// beside the root; stopped when the object goes.
class ClientProcess {
public:
    ClientProcess(Device& device, const std::string& program, const std::vector<std::string>& args);
    ~ClientProcess();
    ClientProcess(ClientProcess&&) = default;
    ClientProcess& operator=(ClientProcess&&) = default;

    bool started() const { return bool(process_); }
    // What it printed so far (stdout).
    std::string text() const;
    // Waits (bounded) until it printed `line`.
    bool says(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Ends it (SIGTERM, then SIGKILL after the grace); its exit code.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    std::unique_ptr<Process> process_;
    std::string out_;
};

} // namespace testsupport
