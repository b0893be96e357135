#pragma once

#include <string>

namespace platform::log {

// One line to the system log at a syslog(3) priority. It is copied to stderr too (when lines
// go there), since no syslog daemon listens where the tests run.
void syslogLine(int priority, const std::string& text);

} // namespace platform::log
