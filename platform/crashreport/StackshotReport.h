#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// What the crash-report library's stackshot and simulated-crash calls leave: no kernel here
// takes a stackshot, so a report is a text file of the reason, the exception code, the pid and
// the scheduler line (/proc/<pid>/task/<tid>/stat) of every thread of the process and of its
// descendants, one file per report under <root>/private/var/logs/crashreports/.
namespace platform::crashreport {

inline constexpr const char* kStackshotDirectory = "/private/var/logs/crashreports";

class StackshotReport {
public:
    // kind names the file: "<kind>-<pid>-<n>.stackshot".
    StackshotReport(std::string kind, std::string reason, uint64_t code, pid_t pid);

    // The text as it is written.
    std::string text() const;
    // Writes it as a new file, which appears whole; its host path, or empty on failure.
    std::string write() const;

    // The host paths of the reports of this kind for pid, in the order they were written.
    static std::vector<std::string> reportsOf(const std::string& kind, pid_t pid);

private:
    std::string kind_;
    std::string reason_;
    uint64_t code_;
    pid_t pid_;
};

} // namespace platform::crashreport
