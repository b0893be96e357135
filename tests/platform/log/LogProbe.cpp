// Writes one debug line with a private value, one disk-log debug line and one notice, to
// stderr: what the log's process-wide switches let through.
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/log/RotatingLog.h"

int main() {
    platform::log::Logger log("com.velbin.test", "probe");
    log.debug("probe debug %{private}s", "secret-value");
    log.notice("probe notice %{private}s", "secret-value");
    QLLogHandle* disk = QLLogOpen("com.velbin.test.disk", platform::log::kLevelNotice);
    QLLogWrite(disk, platform::log::kLevelDebug, "main", "probe disk debug");
    return 0;
}
