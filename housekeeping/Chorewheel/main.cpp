/*
 * Registers the activity, then runs the main loop until the handler's stop callback sets a flag.
 */
#include "housekeeping/Chorewheel/ChorewheelActivity.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/log/SystemLog.h"

#include <atomic>
#include <syslog.h>

// Started by svcmgr for its activity: one collection, then it exits.
int main(int argc, char** argv) {
    platform::cli::CommandLine line("Chorewheel", "Sends the data volume's file-system statistics.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("Chorewheel");
    platform::log::syslogLine(LOG_NOTICE, "Started");
    // Declared before the activity, so it outlives the handle whose callback refers to it.
    std::atomic<bool> stopped{false};
    auto activity = chorewheel::registerChoreWheelActivity([&stopped] { stopped = true; });
    // The handler is delivered on the main queue, which has to be running for the flag to change.
    platform::dispatch::runMainUntil([&stopped] { return stopped.load(); });
    return 0;
}
