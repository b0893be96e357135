#pragma once

#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The attacker processes of a test, started on the device, each with its output in a file of
// its own under a name; all are ended when the set goes.
class AttackerSet {
public:
    struct ReadyLine {
        std::string attacker;
        std::string line; // "flooding", "connected", "sent" ...
    };

    AttackerSet(const Device& device, const std::string& prefix);
    ~AttackerSet();
    AttackerSet(const AttackerSet&) = delete;
    AttackerSet& operator=(const AttackerSet&) = delete;

    // Starts `argv` (argv[0] the program's path) as `name`; a failure when it cannot.
    bool start(const std::string& name, std::vector<std::string> argv);
    // Waits until every attacker named printed its line; what they all printed otherwise.
    ::testing::AssertionResult ready(const std::vector<ReadyLine>& lines,
                                     std::chrono::milliseconds timeout) const;
    // What `name` printed so far.
    std::string output(const std::string& name) const;
    // Ends them all (SIGTERM, then SIGKILL after the grace).
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(1));

private:
    const Device& device_;
    TempDir dir_;
    std::map<std::string, std::unique_ptr<Process>> running_;
};

} // namespace testsupport
