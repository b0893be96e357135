#pragma once

#include <string>

// The crash-report annotation: a message a process leaves for the crash reporter before it
// ends itself. Nothing reads a dead process's memory here, so the message is written at once
// to "/private/var/logs/crashreports/<process>-<pid>.annotation" under the device root.
namespace platform::crashreport {

inline constexpr const char* kCrashReportDirectory = "/private/var/logs/crashreports";

// Keeps a copy of the message and writes it out; safe to call just before abort().
void setCrashMessage(const std::string& message);
// The message this process left, or empty.
std::string crashMessage();
// The host path of the annotation file of the process with this pid.
std::string annotationPathForProcess(const std::string& processName, int pid);

} // namespace platform::crashreport
