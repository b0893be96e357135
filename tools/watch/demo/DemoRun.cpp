/*
 * Runs the programs of a scenario step on a device root and reports to standard output and a log.
 * launchOf() prepares every launch; run() and probe() pass it to runToEnd(), which waits and then
 * deletes the scratch files, while start() hands back a live process whose files finish() or
 * stop() reads later. Logged output goes through detail(), with the root taken out of its paths,
 * and the summary goes through say(). A step that fails leaves its sentence in failure_ for the
 * caller.
 */
#include "tools/watch/demo/DemoRun.h"

#include "platform/foundation/AtomicFile.h"
#include "tools/watch/demo/DemoPrograms.h"
#include "tools/watch/demo/DemoText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace watch::demo {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);
// Where the outputs of the step's programs are kept while they run.
constexpr const char* kScratchDevicePath = "/private/var/tmp/run";

std::string lastLine(const std::string& text) {
    auto lines = linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

// A name with no slash is looked up in the build's table and gives an empty path if it is unknown
// there; with a slash it is taken as it stands.
std::string programPath(const std::string& program) {
    return program.find('/') == std::string::npos ? builtFile(program) : program;
}

} // namespace

std::string ToolResult::complaint() const {
    std::string why = lastLine(err);
    if (!why.empty())
        return why;
    // Undoes the sum made when the process ended: 143 reads as signal 143 - 128 = 15, while 3
    // reads as exit status 3.
    return status > 128 ? "it was ended by signal " + std::to_string(status - 128)
                        : "it exited with status " + std::to_string(status);
}

DemoRun::DemoRun(std::string root, std::string logPath, bool verbose)
    : root_(std::move(root)), logPath_(std::move(logPath)), verbose_(verbose) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(logPath_).parent_path(), ec);
    // Opened for appending, so steps given the same log add to it. If this fails log_ stays null,
    // which the writers below check for and logging() reports.
    log_ = std::fopen(logPath_.c_str(), "a");
    scratch_ = root_ + kScratchDevicePath;
}

DemoRun::~DemoRun() {
    if (log_)
        std::fclose(log_);
}

std::string DemoRun::hostPath(std::string_view devicePath) const {
    return root_ + std::string(devicePath);
}

std::string DemoRun::shown(std::string text) const {
    const std::string prefix = root_ + "/";
    // Erases the root but keeps the slash after it: with root /tmp/r, "/tmp/r/private/var" becomes
    // "/private/var", while "/tmp/r2/x" does not match. An empty root would leave a bare slash as
    // the prefix, so the loop is skipped.
    for (size_t at = 0; !root_.empty() && (at = text.find(prefix, at)) != std::string::npos;)
        text.erase(at, root_.size());
    return text;
}

void DemoRun::heading(const std::string& title) {
    const std::string text = "\n== " + title + "\n";
    std::fputs(text.c_str(), stdout);
    if (log_)
        std::fputs(text.c_str(), log_);
}

void DemoRun::say(const std::string& line) {
    const std::string text = wrapped(line, kWidth);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (log_)
        std::fputs(text.c_str(), log_);
}

void DemoRun::detail(const std::string& text) {
    if (text.empty())
        return;
    // Text without a final newline gets one, so that the next entry starts on its own line.
    const bool newline = text.back() != '\n';
    if (log_) {
        std::fputs(text.c_str(), log_);
        if (newline)
            std::fputc('\n', log_);
        std::fflush(log_);
    }
    if (verbose_) {
        std::fputs(text.c_str(), stdout);
        if (newline)
            std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

std::string DemoRun::commandLine(const std::string& program,
                                 const std::vector<std::string>& args) const {
    std::string line = "$ " + std::filesystem::path(program).filename().string();
    for (const auto& arg : args)
        line += " " + shellQuoted(arg);
    return line;
}

DemoProcess::Launch DemoRun::launchOf(const std::string& program,
                                      const std::vector<std::string>& args) {
    std::error_code ec;
    std::filesystem::create_directories(scratch_, ec);
    // The pid and the counter keep launches apart: the third launch of process 412 writes
    // 412-3.out and 412-3.err, so programs that run side by side do not share files.
    const std::string base =
        scratch_ + "/" + std::to_string(::getpid()) + "-" + std::to_string(++launched_);
    DemoProcess::Launch launch{{programPath(program)}, {}, base + ".out", base + ".err", {}};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    // An inherited VELBIN_ROOT is dropped before ours is added; otherwise the child would get the
    // name twice and might read the wrong one.
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).rfind("VELBIN_ROOT=", 0) != 0)
            launch.environment.emplace_back(*e);
    launch.environment.push_back("VELBIN_ROOT=" + root_);
    return launch;
}

void DemoRun::logOutput(const std::string& heading, const ToolResult& result) {
    detail(heading);
    detail(shown(result.out));
    detail(shown(result.err));
    if (result.status != 0)
        detail("(exit status " + std::to_string(result.status) + ")");
}

static void removeOutputs(const DemoProcess::Launch& launch) {
    for (const auto& path : {launch.outputPath, launch.errorPath, launch.inputPath})
        if (!path.empty())
            std::remove(path.c_str());
}

ToolResult DemoRun::runToEnd(DemoProcess::Launch launch, const std::string& input) {
    if (!input.empty()) {
        launch.inputPath = launch.outputPath + ".in";
        (void)platform::writeFileAtomically(launch.inputPath, input);
    }
    ToolResult result;
    auto process = DemoProcess::start(launch);
    // When the program cannot start, status keeps its initial -1, so ok() is false and complaint()
    // finds the reason in err.
    if (!process) {
        result.err = process.error().localizedDescription() + "\n";
    } else {
        result.status = (*process)->wait();
        result.out = (*process)->output();
        result.err = (*process)->errors();
    }
    removeOutputs(launch);
    return result;
}

ToolResult DemoRun::run(const std::string& program, const std::vector<std::string>& args,
                        const std::string& input) {
    ToolResult result = runToEnd(launchOf(program, args), input);
    logOutput(commandLine(program, args), result);
    return result;
}

ToolResult DemoRun::probe(const std::string& program, const std::vector<std::string>& args) {
    return runToEnd(launchOf(program, args), {});
}

std::unique_ptr<DemoProcess> DemoRun::start(const std::string& program,
                                            const std::vector<std::string>& args) {
    auto launch = launchOf(program, args);
    detail(commandLine(program, args) + " &");
    auto process = DemoProcess::start(launch);
    if (!process) {
        detail(process.error().localizedDescription());
        return nullptr;
    }
    return std::move(*process);
}

static ToolResult resultOf(DemoProcess& process, int status) {
    return {status, process.output(), process.errors()};
}

ToolResult DemoRun::finish(DemoProcess& process) {
    ToolResult result = resultOf(process, process.wait());
    const auto& argv = process.argv();
    logOutput("-- what " + std::filesystem::path(argv[0]).filename().string() + " printed", result);
    return result;
}

ToolResult DemoRun::stop(DemoProcess& process) {
    process.stop();
    // Status 0 stands in for the real one: a program ended on request by SIGTERM would otherwise
    // count as failed with 143.
    ToolResult result = resultOf(process, 0);
    logOutput("-- what " + std::filesystem::path(process.argv()[0]).filename().string() +
                  " printed until it was stopped",
              result);
    return result;
}

// Asks `done` before looking at the clock, so it is tried at least once even with zero patience.
// The deadline uses the steady clock, which changes to the system time do not move.
bool DemoRun::awaitUntil(const std::function<bool()>& done, Patience patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

bool DemoRun::awaitReady(const std::string& hostFile) {
    // The removal succeeds only once the file exists, so one call both tests for the marker and
    // uses it up. Another wait on the same path needs the file made anew.
    return awaitUntil([&] { return std::remove(hostFile.c_str()) == 0; });
}

bool DemoRun::fail(const std::string& sentence) {
    failure_ = shown(sentence);
    detail("-- failed: " + failure_);
    return false;
}

bool DemoRun::failed(const std::string& what, const ToolResult& result) {
    return fail(what + ": " + result.complaint());
}

} // namespace watch::demo
