#pragma once

#include "tools/watch/demo/DemoProcess.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace watch::demo {

// What a program of the scenario printed, and how it ended.
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;

    bool ok() const { return status == 0; }
    // Why it failed, in its own words: the last line of its error output, else its status.
    std::string complaint() const;
};

// One step of the scenario as it runs on the device root. It prints a few lines that say what
// happened; everything its programs print goes to the log (and to standard output as well
// with --verbose). A step that cannot go on says why in one sentence (fail).
class DemoRun {
public:
    using Patience = std::chrono::milliseconds;
    static constexpr Patience kPatience = std::chrono::seconds(20);
    // Summary lines are broken to this many characters.
    static constexpr size_t kWidth = 100;

    DemoRun(std::string root, std::string logPath, bool verbose);
    ~DemoRun();
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    const std::string& root() const { return root_; }
    const std::string& logPath() const { return logPath_; }
    // Whether the log could be opened (errno says why not).
    bool logging() const { return log_ != nullptr; }
    // A device path ("/private/var/tmp") on the host.
    std::string hostPath(std::string_view devicePath) const;
    // The text with the root taken out of its paths, as the watch names them.
    std::string shown(std::string text) const;

    void heading(const std::string& title);
    // A line of the step's summary.
    void say(const std::string& line);
    // Detail for the log (and for standard output with --verbose).
    void detail(const std::string& text);

    // A program of the build by name ("phone"), or any by path, run to its end on the root,
    // with `input` as its standard input; the command and its output go to the log.
    ToolResult run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input = {});
    // As run, for a question asked again and again: nothing goes to the log.
    ToolResult probe(const std::string& program, const std::vector<std::string>& args);
    // Started and left running; finish() or stop() logs what it printed.
    std::unique_ptr<DemoProcess> start(const std::string& program,
                                       const std::vector<std::string>& args);
    ToolResult finish(DemoProcess& process);
    ToolResult stop(DemoProcess& process);

    // Whether `done` came true within the patience, tried every few milliseconds.
    static bool awaitUntil(const std::function<bool()>& done, Patience patience = kPatience);
    // Until a process marks itself ready by making the file, which is then removed.
    bool awaitReady(const std::string& hostFile);

    // Ends the step: the sentence says what went wrong; always false.
    bool fail(const std::string& sentence);
    // A program that failed: `what` (a sentence's start), then its own complaint.
    bool failed(const std::string& what, const ToolResult& result);
    const std::string& failure() const { return failure_; }

private:
    std::string commandLine(const std::string& program, const std::vector<std::string>& args) const;
    DemoProcess::Launch launchOf(const std::string& program, const std::vector<std::string>& args);
    void logOutput(const std::string& heading, const ToolResult& result);
    ToolResult runToEnd(DemoProcess::Launch launch, const std::string& input);

    std::string root_;
    std::string logPath_;
    bool verbose_;
    FILE* log_ = nullptr;
    std::string scratch_;
    int launched_ = 0;
    std::string failure_;
};

} // namespace watch::demo
