/*
 * Wraps a CLI11 parser so that a program either goes on with its options read or gets an exit
 * status and one sentence. The constructor registers the common options, and the program adds its
 * own before parsing. parse() then reads the arguments, routes the log lines and checks the device
 * root, in that order, and the first step that stops the program decides the status.
 */
#include "platform/cli/CommandLine.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/log/LogSink.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace platform::cli {

const char* projectVersion() {
    return VELBIN_PROJECT_VERSION;
}

// app_ is built from name_, not from the moved-from parameter. This relies on name_ being declared
// before app_ in the class, since members are initialised in declaration order.
CommandLine::CommandLine(std::string name, std::string summary, Kind kind)
    : name_(std::move(name)), kind_(kind), app_(std::move(summary), name_) {
    app_.set_version_flag("--version", name_ + " " + projectVersion(),
                          "Print the version and exit");
    app_.set_help_flag("-h,--help", "Print this help and exit");
    if (kind_ == Kind::Daemon)
        takesDeviceRoot();
    else
        app_.add_flag("--verbose", verbose_, "Show the platform log's lines on stderr");
}

CommandLine& CommandLine::takesDeviceRoot() {
    // CLI11 throws when an option name is added twice, and a daemon already has "--root" from its
    // constructor.
    if (takesRoot_)
        return *this;
    takesRoot_ = true;
    app_.add_option("--root", root_, "The device root (default: $VELBIN_ROOT, else ./var/watch)")
        ->type_name("ROOT");
    return *this;
}

// CLI11's own words, made one sentence that names the program and where to look. An
// argument nothing took says more than the missing subcommand it was meant to be.
std::optional<int> CommandLine::refuse(const CLI::ParseError& error, std::ostream& err) const {
    std::string what = error.what();
    const auto unexpected = app_.remaining(true);
    if (dynamic_cast<const CLI::RequiredError*>(&error) && !unexpected.empty())
        what = "The following argument was not expected: " + unexpected.front();
    // Trims the end so the sentence can go on: "X is required.\n" becomes "X is required" before
    // "; see" follows.
    while (!what.empty() && (what.back() == '\n' || what.back() == '.' || what.back() == ' '))
        what.pop_back();
    err << name_ << ": " << what << "; see " << name_ << " --help.\n";
    return kUsageExit;
}

std::optional<int> CommandLine::checkRoot(std::ostream& err) {
    if (!takesRoot_)
        return std::nullopt;
    // Must come before deviceRoot() is read, or the check would look at the root that held before
    // "--root".
    if (!root_.empty())
        setDeviceRoot(root_);
    const std::string root = deviceRoot();
    // A root this user cannot look into is left to the program's own access, which fails.
    const DeviceRootState state = deviceRootState(root);
    if (state == DeviceRootState::Restored || state == DeviceRootState::Unreadable)
        return std::nullopt;
    err << name_ << ": " << notRestoredDeviceRootSentence(root) << "\n";
    return kNoDeviceExit;
}

void CommandLine::routeLogLines() const {
    if (kind_ == Kind::Tool)
        log::setLinesToStandardError(verbose_);
}

std::optional<int> CommandLine::parse(int argc, const char* const* argv, std::ostream& out,
                                      std::ostream& err) {
    try {
        // CLI::Success derives from CLI::ParseError, so its handler has to stand first; otherwise
        // help and version would be refused with status 2.
        app_.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // Help and version: CLI11 prints them to `out`.
        return app_.exit(done, out, err);
    } catch (const CLI::ParseError& error) {
        return refuse(error, err);
    }
    routeLogLines();
    return checkRoot(err);
}

void CommandLine::parseOrExit(int argc, const char* const* argv) {
    // The test is whether a status exists, not whether it is non-zero, so the 0 of "--help" also
    // exits.
    if (auto status = parse(argc, argv, std::cout, std::cerr)) {
        std::cout.flush();
        std::cerr.flush();
        std::exit(*status);
    }
}

} // namespace platform::cli
