#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>

namespace platform::cli {

// Exit statuses of a program that stops before it does its work.
inline constexpr int kUsageExit = 2;    // a command line refused
inline constexpr int kNoDeviceExit = 1; // the root is not a restored device

// The one command line every tool and daemon parses: CLI11 with the habits of the usual
// Linux tools. "--help"/"-h" prints the usage to stdout, "--version" the project's version,
// both exit 0; an unknown option, a stray argument, a missing or out-of-range value is one
// sentence on stderr and exit 2. A daemon (and a tool that asks for it) takes "--root ROOT",
// else $VELBIN_ROOT, and stops unless that root is a restored device: nothing is made on a
// root that was mistyped. A tool writes its own sentences: the platform log's lines reach
// the terminal only with "--verbose"; a daemon's go to its log as always.
//
//   int main(int argc, char** argv) {
//       platform::cli::CommandLine line("hopd", "The watch's end of the phone link.",
//                                       platform::cli::CommandLine::Kind::Daemon);
//       int port = 0;
//       line.app().add_option("--tcp", port, "...")->check(CLI::Range(1, 65535));
//       line.parseOrExit(argc, argv);
//       ...
//   }
class CommandLine {
public:
    enum class Kind { Tool, Daemon };

    CommandLine(std::string name, std::string summary, Kind kind = Kind::Tool);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    CLI::App& app() { return app_; }
    const std::string& name() const { return name_; }

    // A tool that works on a device: "--root ROOT" (else $VELBIN_ROOT), checked as a daemon's.
    CommandLine& takesDeviceRoot();

    // The exit status when the program stops here (help, version, a refused command line or
    // root), after saying why; nothing when it goes on, with the root set for the process.
    std::optional<int> parse(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);
    // parse() on the standard streams, exiting with its status when it has one.
    void parseOrExit(int argc, const char* const* argv);

    bool verbose() const { return verbose_; }

private:
    std::optional<int> refuse(const CLI::ParseError& error, std::ostream& err) const;
    std::optional<int> checkRoot(std::ostream& err);
    void routeLogLines() const;

    std::string name_;
    Kind kind_;
    CLI::App app_;
    bool takesRoot_ = false;
    std::string root_;
    bool verbose_ = false;
};

// The project's version, as CMake has it.
const char* projectVersion();

} // namespace platform::cli
