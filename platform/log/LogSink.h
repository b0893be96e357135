#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace platform::log {

// Levels shared by the disk log and the unified log, numbered as the system log numbers them.
inline constexpr int kLevelFault = 2;
inline constexpr int kLevelError = 3;
inline constexpr int kLevelNotice = 5;
inline constexpr int kLevelInfo = 6;
inline constexpr int kLevelDebug = 7;

// One line as any log of the process wrote it, for tests to assert logged texts.
struct LogLine {
    enum class Origin { Disk, Unified, System };
    Origin origin = Origin::Disk;
    std::string name;     // disk-log name, unified-log subsystem, or system-log ident
    std::string category; // unified log only
    int level = kLevelNotice;
    std::string function; // disk log only
    std::string message;
};

using TestSink = std::function<void(const LogLine&)>;

// Every line of every log goes to this sink as well; an empty function removes it.
void setTestSink(TestSink sink);

// Hands a line to the test sink, if one is set. The logs call this; tests need not.
void emitToTestSink(const LogLine& line);

// Whether log lines are copied to stderr: a daemon's stderr is its log file, so they are by
// default; a tool turns it off and writes its own sentences unless asked to be verbose.
void setLinesToStandardError(bool copied);
bool linesToStandardError();

// Writes a finished log line to stderr when lines go there.
void writeToStandardError(const std::string& line);

// "2024-05-01 12:34:56.789" in local time, the stamp every log line starts with.
std::string logTimestamp();

// The short name of this process, as the logs name it when nothing else does.
std::string processName();
// The process's id, asked of the kernel once per process (again in a forked child).
pid_t processIdentifier();

} // namespace platform::log
