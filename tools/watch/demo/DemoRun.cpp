#include "tools/watch/demo/DemoRun.h"

#include "platform/foundation/AtomicFile.h"
#include "tools/watch/demo/DemoPrograms.h"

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

std::string programPath(const std::string& program) {
    return program.find('/') == std::string::npos ? builtFile(program) : program;
}

// An argument as a shell would take it back: bare, in quotes, or with its bytes escaped.
std::string quoted(const std::string& arg) {
    const bool binary = std::any_of(arg.begin(), arg.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (binary) {
        std::string out = "$'";
        for (unsigned char c : arg) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += c < 0x20 || c == 0x7f || c == '\'' || c == '\\' ? std::string(escaped)
                                                                     : std::string(1, char(c));
        }
        return out + "'";
    }
    if (!arg.empty() && arg.find_first_of(" \t\"'$\\*?;&|<>()") == std::string::npos)
        return arg;
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string ToolResult::complaint() const {
    std::string why = lastLine(err);
    if (!why.empty())
        return why;
    return status > 128 ? "it was ended by signal " + std::to_string(status - 128)
                        : "it exited with status " + std::to_string(status);
}

DemoRun::DemoRun(std::string root, std::string logPath, bool verbose)
    : root_(std::move(root)), logPath_(std::move(logPath)), verbose_(verbose) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(logPath_).parent_path(), ec);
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

// How wide a text shows: its UTF-8 characters ("…" is one).
static size_t widthOf(const std::string& text) {
    size_t width = 0;
    for (unsigned char c : text)
        width += (c & 0xC0) != 0x80;
    return width;
}

// Long lines broken between words, the rest indented under the first (under the text of a
// numbered "4. " line).
static std::string wrapped(const std::string& line) {
    constexpr size_t kWidth = 100;
    const size_t first = line.find_first_not_of(' ');
    const size_t indent = first == std::string::npos ? 0 : first;
    const bool numbered = line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                          line[1] == '.' && line[2] == ' ';
    const std::string continuation(numbered ? 3 : indent + 2, ' ');
    std::string out, rest = line;
    while (widthOf(rest) > kWidth) {
        // The last space that leaves the line within the width.
        size_t cut = std::string::npos;
        for (size_t at = rest.find(' ', continuation.size()); at != std::string::npos;
             at = rest.find(' ', at + 1)) {
            if (widthOf(rest.substr(0, at)) > kWidth)
                break;
            cut = at;
        }
        if (cut == std::string::npos)
            break;
        out += rest.substr(0, cut) + "\n";
        rest = continuation + rest.substr(cut + 1);
    }
    return out + rest + "\n";
}

void DemoRun::say(const std::string& line) {
    const std::string text = wrapped(line);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (log_)
        std::fputs(text.c_str(), log_);
}

void DemoRun::detail(const std::string& text) {
    if (text.empty())
        return;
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
        line += " " + quoted(arg);
    return line;
}

DemoProcess::Launch DemoRun::launchOf(const std::string& program,
                                      const std::vector<std::string>& args) {
    std::error_code ec;
    std::filesystem::create_directories(scratch_, ec);
    const std::string base =
        scratch_ + "/" + std::to_string(::getpid()) + "-" + std::to_string(++launched_);
    DemoProcess::Launch launch{{programPath(program)}, {}, base + ".out", base + ".err", {}};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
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
    ToolResult result = resultOf(process, 0);
    logOutput("-- what " + std::filesystem::path(process.argv()[0]).filename().string() +
                  " printed until it was stopped",
              result);
    return result;
}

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

std::string fileText(const std::string& hostPath) {
    auto text = platform::readFile(hostPath);
    return text ? *text : std::string();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size())
        lines.push_back(text.substr(at));
    return lines;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> linesWith(const std::string& text, std::string_view needle) {
    std::vector<std::string> out;
    for (auto& line : linesOf(text))
        if (line.find(needle) != std::string::npos)
            out.push_back(std::move(line));
    return out;
}

std::string abridged(const std::string& text) {
    static const std::regex uuid("([0-9A-Fa-f]{8})-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                                 "[0-9A-Fa-f]{12}");
    return std::regex_replace(text, uuid, "$1…");
}

} // namespace watch::demo
