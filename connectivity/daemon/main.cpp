// tetherd: the watch-side end of every watch app's link to its phone app.
#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/daemon/TetherlinkDaemon.h"
#include "connectivity/launch/TQDServiceDefinition.h"
#include "connectivity/monitor/TQDQueue.h"
#include "connectivity/monitor/TQDSystemMonitor.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/SignalSource.h"
#include "platform/dispatch/Signals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/statecapture/StateCapture.h"
#include "platform/svcmgr/EventStream.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using connectivity::daemonLog;

// Joins the monitor's and the daemon's state texts into one string and serializes it, since the
// record is declared as a serialized object. If serialization fails the result is empty and no
// record is given.
std::optional<platform::statecapture::StateRecord> dumpState() {
    daemonLog().notice("Dumping state");
    std::string text = "\n";
    text += connectivity::TQDSystemMonitor::sharedSystemMonitor().state() + "\n";
    text += connectivity::TetherlinkDaemon::sharedDaemon().state() + "\n";
    text += "Tetherlink State End\n";
    auto data = platform::writeBinaryPropertyList(platform::Value(text));
    if (!data)
        return std::nullopt;
    return platform::statecapture::StateRecord(
        platform::statecapture::StateRecord::SerializedObject, "Tetherlink State", *data);
}

} // namespace

int main(int argc, char** argv) {
    platform::cli::CommandLine line(
        "tetherd", "The watch-side end of every watch app's link to its phone app.",
        platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("tetherd");
    // Before the daemon opens its stores: a second tetherd on a live root ends here.
    daemon.claim({connectivity::TetherlinkDaemon::kServiceName,
                  connectivity::TetherlinkDaemon::kPrivateServiceName});
    // SIGTERM's default action would end the process at once. It is blocked here, ahead of the
    // queue and the shared objects, and taken up by the signal source further down.
    platform::dispatch::blockSignal(SIGTERM);
    daemonLog().notice("Starting up");
    // Has to precede the first tqdQueue() call: a caller that came earlier would be given the main
    // queue, and tetherd's state would then be spread over two queues.
    connectivity::tqdUseOwnQueue();
    if (QDGetBoolAnswer("InternalBuild"))
        daemonLog().notice("Daemon Build Time: %{public}s", __DATE__ " " __TIME__);

    // The handler does no more than log the event's name. The work for changed applications is
    // started by the system monitor, which registers for the same notification itself when it is
    // made.
    platform::svcmgr::setEventStreamHandler(
        tetherd::kTQDLaunchEventStream, connectivity::tqdQueue(),
        [](const platform::Dictionary& event) {
            auto name = event.find(platform::svcmgr::kEventNameKey);
            if (name != event.end() && name->second.isString())
                daemonLog().notice("launched for event: %{public}s", name->second.asString());
        });

    // One block on tetherd's queue, as the main queue's blocks waited for main to return: what
    // the monitor learns meanwhile reaches the daemon once it observes.
    connectivity::tqdQueue()->sync([] {
        connectivity::TQDSystemMonitor::sharedSystemMonitor();
        connectivity::TetherlinkDaemon::sharedDaemon();
    });

    auto sigterm =
        platform::dispatch::SignalSource::create(SIGTERM, connectivity::tqdQueue());
    // Runs as a block on tetherd's serial queue, so no other block of that queue is half done when
    // the process exits.
    sigterm->setEventHandler([] {
        daemonLog().notice("SIGTERM received, shutting down.");
        std::exit(0);
    });
    sigterm->resume();

    // The dump is given the queue that the state lives on, so it takes its turn between blocks
    // instead of reading in the middle of one.
    platform::statecapture::StateCapture::addStateHandler(connectivity::tqdQueue(),
                                                          dumpState);
    return daemon.run();
}
