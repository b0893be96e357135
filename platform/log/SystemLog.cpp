/*
 * Sends one text to syslog, to stderr with a stamp in front, and to the test sink unstamped.
 */
#include "platform/log/SystemLog.h"

#include "platform/log/LogSink.h"

#include <syslog.h>
#include <unistd.h>

namespace platform::log {

void syslogLine(int priority, const std::string& text) {
    ::syslog(priority, "%s", text.c_str());
    // Drops the facility bits and keeps the severity: LOG_DAEMON | LOG_ERR is 24 + 3 = 27, which
    // gives 3.
    int level = priority & LOG_PRIMASK;
    std::string line = logTimestamp() + " " + processName() + "[" +
                       std::to_string(processIdentifier()) + "] <" + std::to_string(level) + "> " +
                       text;
    if (line.back() != '\n')
        line += '\n';
    writeToStandardError(line);

    LogLine entry;
    entry.origin = LogLine::Origin::System;
    entry.name = processName();
    entry.level = level;
    entry.message = text;
    emitToTestSink(entry);
}

} // namespace platform::log
