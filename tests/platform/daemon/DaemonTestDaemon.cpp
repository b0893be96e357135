// daemon_test_daemon <service>...: serves the ping protocol on each name, through the daemon
// skeleton. A name it cannot serve ends it, as every daemon ends.
#include "platform/daemon/Daemon.h"
#include "platform/tube/Listener.h"
#include "tests/platform/daemon/PingProtocol.h"

#include <atomic>
#include <unistd.h>

namespace tube = platform::tube;
using daemontest::PingProtocol;

int main(int argc, char** argv) {
    platform::daemon::Daemon d("daemon_test_daemon");
    for (int i = 1; i < argc; ++i) {
        auto activated = std::make_shared<std::atomic<bool>>(false);
        d.serve(argv[i], tube::service<PingProtocol>(tube::row<PingProtocol::Ping>(
                             nullptr, tube::onConnectionQueue(),
                             [activated](const tube::Caller&, tube::OnceReply<int64_t, bool> reply) {
                                 reply(int64_t(::getpid()), *activated);
                             })));
        *activated = d.listeners().back()->isActivated();
    }
    return d.run();
}
