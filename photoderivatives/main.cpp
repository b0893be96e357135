// Stillforge: makes derivatives of photo-library media on request. The service manager starts
// it for the first connection; it runs until a client asks it to terminate.
#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotDerivativeGenerator.h"
#include "photoderivatives/SkyshotServicesOptions.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/tube/Connection.h"

using namespace stillforge;

int main(int argc, char** argv) {
    platform::cli::CommandLine line("Stillforge", "The photo derivative service.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("Stillforge");
    auto roots =
        std::make_shared<const SkyshotAllowedRoots>(SkyshotAllowedRoots::fromPreferences());
    // Every connection gets a generator of its own.
    daemon.serve(kSkyshotServiceName,
                 [roots](const std::shared_ptr<platform::tube::Connection>& connection) {
                     std::make_shared<SkyshotDerivativeGenerator>(roots)->makeService().exportOn(
                         *connection);
                     return true;
                 });
    return daemon.run();
}
