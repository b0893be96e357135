/*
 * Runs named background programs on a test device and judges them by what they print. Starting one
 * ties its name to a process entry and to an output file in the set's own directory; waiting for
 * readiness reads only those files, while stopping works only on the processes.
 */
#include "tests/support/AttackerSet.h"

#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

namespace testsupport {

AttackerSet::AttackerSet(const Device& device, const std::string& prefix)
    : device_(device), dir_(prefix) {}

AttackerSet::~AttackerSet() {
    stop();
}

bool AttackerSet::start(const std::string& name, std::vector<std::string> argv) {
    auto started = device_.startProgram(std::move(argv), dir_.file(name));
    EXPECT_TRUE(started) << name << " did not start";
    const bool ok = bool(started);
    // A failed start is stored too, as a null pointer, which is why stop() tests each entry before
    // using it.
    running_[name] = std::move(started);
    return ok;
}

::testing::AssertionResult AttackerSet::ready(const std::vector<ReadyLine>& lines,
                                              std::chrono::milliseconds timeout) const {
    // Each poll reads the files afresh and looks for a substring, so "sent" is also found in "sent
    // 3"; an empty list is ready at once.
    auto allSaid = [&] {
        for (const auto& l : lines)
            if (output(l.attacker).find(l.line) == std::string::npos)
                return false;
        return true;
    };
    if (waitUntil(allSaid, timeout))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const auto& l : lines)
        failure << l.attacker << " (waiting for \"" << l.line << "\"): " << output(l.attacker)
                << "\n";
    return failure;
}

std::string AttackerSet::output(const std::string& name) const {
    return readText(dir_.file(name));
}

void AttackerSet::stop(std::chrono::milliseconds grace) {
    for (auto& [name, process] : running_)
        if (process)
            process->stop(grace);
    // The output files are left alone here, so output() still works after a stop.
    running_.clear();
}

} // namespace testsupport
