#pragma once

#include <span>
#include <string>

namespace watch::demo {

class DemoRun;

// One step of the main scenario: `watch step NAME ROOT --log FILE` runs it.
struct DemoStep {
    const char* name;
    const char* heading;
    bool (*run)(DemoRun&);
};

// Every step, in the order ./run takes them.
std::span<const DemoStep> demoSteps();

// Runs the step on the root: its heading and summary on standard output, its programs'
// output in the log. A failure is one sentence on standard error that names the log; the
// exit status is 1 then, 2 for a step that does not exist.
int runDemoStep(const std::string& name, const std::string& root, const std::string& logPath,
                bool verbose);

} // namespace watch::demo
