// songvaultd: the one process that writes the media library database. Started on demand by
// the service manager, as the mobile user; lives while the platform keeps it.
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Signals.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"
#include "songlibrary/Daemon/service/SVDQueues.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"

#include <csignal>

using namespace songvaultd;
namespace medialib = platform::medialib;

int main(int argc, char** argv) {
    // The debug signal is read from a signal source: blocked before any thread starts.
    platform::dispatch::blockSignal(SIGUSR1);
    platform::cli::CommandLine line("songvaultd", "The media library daemon.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("songvaultd");
    daemon.claim({kSVSongvaultServiceName});
    medialib::SVLogForCategory(medialib::SVLogCategoryGeneral).notice("Starting songvaultd");
    medialib::SV3Tunestack::disableSharedLibrary();
    medialib::SV3Tunestack::disableAutomaticDatabaseValidation();
    SVDEnvironment environment;
    environment.daemon = &daemon;
    environment.queues = SVDQueues::make();
    environment.timerQueue = platform::dispatch::MainQueue::shared();
    static auto* service = new std::shared_ptr<SVDSongvaultService>(
        SVDSongvaultService::create(std::move(environment)));
    (*service)->start();
    return daemon.run();
}
