// agendamirrord: the watch's calendar sync with the paired phone.
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVMutatorListener.h"
#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVStatusReporter.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncSession.h"
#include "calendarsync/JAVTinyStore.h"
#include "calendarsync/daemon/JAVDaemon.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/SignalSource.h"
#include "platform/dispatch/Signals.h"
#include "platform/tube/Transaction.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Made once and never released: the process ends by exit().
std::atomic<std::shared_ptr<JAVEnvironment>*> gEnvironment{nullptr};
std::atomic<std::shared_ptr<JAVDaemon>*> gDaemon{nullptr};

// What a pending write still owes the disk is written before the process goes, and only for
// what exists: before the first unlock nothing is made. The event store's batch in progress
// ends (its save with its row mappings) and the seen map's queued writes land before the
// record map commits.
[[noreturn]] void terminate() {
    JAVDaemonLog().info("SignalHandler, SIGTERM/SIGQUIT");
    if (auto* environment = gEnvironment.load(); environment && *environment) {
        const auto& e = *environment;
        if (auto controller = e->existingSyncController())
            if (auto store = controller->eventStore())
                store->_flushQueue();
        if (auto seen = e->existingSeenMap())
            seen->flush();
        if (auto tiny = e->existingTinyStore())
            tiny->flush();
        if (auto map = e->existingRecordMap())
            map->commit();
    }
    std::_Exit(0);
}

std::vector<std::shared_ptr<platform::dispatch::SignalSource>> installSignalSources() {
    std::vector<std::shared_ptr<platform::dispatch::SignalSource>> sources;
    for (int signo : {SIGTERM, SIGQUIT, SIGUSR1}) {
        platform::dispatch::blockSignal(signo);
        auto source =
            platform::dispatch::SignalSource::create(signo, platform::dispatch::mainQueue());
        source->setEventHandler([signo] {
            if (signo == SIGUSR1) {
                JAVDaemonLog().error("Manually triggered state dump");
                return;
            }
            terminate();
        });
        source->resume();
        sources.push_back(source);
    }
    return sources;
}

} // namespace

int main(int argc, char** argv) {
    platform::cli::CommandLine line("agendamirrord",
                                    "The watch's calendar sync with the paired phone.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("agendamirrord");
    // Before the calendar files are opened: a second agendamirrord on a live root ends here.
    daemon.claim({JAVStatusReporter::kService, JAVMutatorListener::kService});
    auto sources = installSignalSources();
    // Started on demand, it stays until told to end: idle time does not end it.
    auto lifetime = platform::tube::Transaction::begin("agendamirrord");
    platform::dispatch::globalQueue()->sync([] {
        auto* environment = new std::shared_ptr<JAVEnvironment>(std::make_shared<JAVEnvironment>());
        gEnvironment = environment;
        gDaemon = new std::shared_ptr<JAVDaemon>(JAVDaemon::initWithEnvironment(*environment));
        (*environment)->setDaemon(*gDaemon);
    });
    return daemon.run();
}
