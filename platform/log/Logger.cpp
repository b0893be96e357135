/*
 * Turns a format string and its arguments into one unified-log line and delivers it to stderr, to
 * an optional file and to the test sink. The templates in the header drop disabled levels before
 * building arguments, then logV does the formatting. Two process-wide flags, for debug lines and
 * private arguments, start from the environment and can be changed at run time from any thread.
 */
#include "platform/log/Logger.h"

#include "platform/log/LogSink.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::log {

static bool environmentSays(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set && std::strcmp(set, value) == 0;
}

// A person looking into a simulated device turns these on for the processes they start
// (svcmgr passes its environment on): VELBIN_LOG_LEVEL=debug, VELBIN_LOG_PRIVATE=1.
static std::atomic<bool>& showPrivateFlag() {
    // The environment is consulted on the first use alone; later changes to the variable have no
    // effect, while setShowPrivate does. Never freed, so it stays usable during exit.
    static auto* flag = new std::atomic<bool>(environmentSays("VELBIN_LOG_PRIVATE", "1"));
    return *flag;
}

static std::atomic<bool>& debugFlag() {
    static auto* flag = new std::atomic<bool>(environmentSays("VELBIN_LOG_LEVEL", "debug"));
    return *flag;
}

static void writeLine(int fd, const std::string& line) {
    [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
}

// Read at each line, so a test can point a process at its own file at any time.
static void appendToUnifiedLogFile(const std::string& line) {
    const char* path = std::getenv("VELBIN_UNIFIED_LOG");
    if (!path || !*path)
        return;
    // O_APPEND puts each write at the current end, so processes sharing the file do not overwrite
    // each other.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeLine(fd, line);
    ::close(fd);
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

bool Logger::isEnabled(Level level) {
    // Debug is the one level that can be switched off here; the other four pass whatever the flag
    // says.
    return level != Level::Debug || debugFlag();
}

void Logger::setShowPrivate(bool show) {
    showPrivateFlag() = show;
}

bool Logger::showPrivate() {
    return showPrivateFlag();
}

void Logger::setDebugEnabled(bool enabled) {
    debugFlag() = enabled;
}

int Logger::levelNumber(Level level) {
    switch (level) {
    case Level::Debug:
        return kLevelDebug;
    case Level::Info:
        return kLevelInfo;
    case Level::Default:
        return kLevelNotice;
    case Level::Error:
        return kLevelError;
    case Level::Fault:
        return kLevelFault;
    }
    // Reached just by a value outside the enumerators, such as a cast integer, which then counts
    // as Default.
    return kLevelNotice;
}

const char* Logger::levelName(Level level) {
    switch (level) {
    case Level::Debug:
        return "Debug";
    case Level::Info:
        return "Info";
    case Level::Default:
        return "Default";
    case Level::Error:
        return "Error";
    case Level::Fault:
        return "Fault";
    }
    return "Default";
}

// Checks the level again because callers can come here directly, without passing through log().
void Logger::logV(Level level, std::string_view fmt, std::span<const FormatArg> args) const {
    if (!isEnabled(level))
        return;
    LogLine entry;
    entry.origin = LogLine::Origin::Unified;
    entry.name = subsystem_;
    entry.category = category_;
    entry.level = levelNumber(level);
    // Private arguments are hidden before the text goes anywhere, so the test sink sees the same
    // redacted message as the file.
    entry.message = formatV(fmt, args, !showPrivate());

    std::string line = logTimestamp() + " " + processName() + "[" +
                       std::to_string(processIdentifier()) + "] (" + subsystem_ + ":" + category_ +
                       ") <" + levelName(level) + ">: " + entry.message;
    // The line holds at least the stamp, so back() is valid. The newline is added to the line, not
    // to entry.message.
    if (line.back() != '\n')
        line += '\n';
    writeToStandardError(line);
    appendToUnifiedLogFile(line);
    emitToTestSink(entry);
}

} // namespace platform::log
