// hopd: the watch's end of the phone link. "--tcp PORT" serves the phone on loopback TCP
// instead of the link socket under the device root.
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPIdentity.h"
#include "platform/hop/daemon/HOPDirectory.h"
#include "platform/hop/daemon/HOPLinkServer.h"
#include "platform/hop/daemon/HOPQueues.h"
#include "platform/hop/daemon/HOPRouter.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Service.h"

// The watch's key and certificate, made on the first start; hopd does not serve the link
// without them.
static platform::hop::HOPIdentity watchIdentity(platform::daemon::Daemon& daemon) {
    const std::string path = platform::hop::kHOPIdentityPath;
    // The folder is the path up to its last slash, and it is opened before the identity, which is
    // loaded or created inside it.
    if (auto dir = hopd::HOPDirectory::open(path.substr(0, path.rfind('/'))); !dir.ok())
        daemon.fail("cannot make the folder of the watch's identity", dir.error());
    auto identity = platform::hop::HOPIdentity::loadOrCreate(platform::DevicePath(path), "watch");
    // The dereference below relies on fail() not returning, since a failed result holds no
    // identity to move out.
    if (!identity.ok())
        daemon.fail("cannot load the watch's identity", identity.error());
    return std::move(*identity);
}

static std::shared_ptr<hopd::HOPLinkServer> openLink(platform::daemon::Daemon& daemon,
                                                     const std::shared_ptr<hopd::HOPRouter>& router,
                                                     int port) {
    // The router owns the link through setLink, so the link's handlers hold the router weakly. A
    // strong capture would make a cycle and neither would ever be freed.
    std::weak_ptr<hopd::HOPRouter> weak = router;
    auto identity = watchIdentity(daemon);
    // Read before the identity is moved into the link server below. The router needs it to derive
    // the pairing code.
    router->setWatchFingerprint(identity.fingerprint());
    auto link = std::make_shared<hopd::HOPLinkServer>(
        hopd::HOPLinkServer::Handlers{
            [weak](uint64_t phone, const std::string& serverName, const std::string& fingerprint) {
                if (auto r = weak.lock())
                    return r->admit(phone, serverName, fingerprint);
                // With the router gone there is nobody to decide, so the phone gets a
                // default-constructed admission.
                return hopd::HOPLinkServer::Admission{};
            },
            [weak](uint64_t phone, platform::hop::HOPLinkFrame frame) {
                if (auto r = weak.lock())
                    r->phoneFrame(phone, std::move(frame));
            },
            [weak](uint64_t phone) {
                if (auto r = weak.lock())
                    r->phoneClosed(phone);
            },
            [weak](uint64_t phone, platform::hop::HOPLinkFrame frame,
                   std::shared_ptr<platform::hop::HOPTLSChannel> channel) {
                if (auto r = weak.lock())
                    r->streamAttached(phone, std::move(frame), std::move(channel));
            }},
        std::move(identity));
    // Port 0 means --tcp was not given, since the option accepts only 1 to 65535. That range also
    // makes the cast to uint16_t lossless.
    auto status = port > 0 ? link->listenTcp(uint16_t(port))
                           : link->listenAt(platform::hop::kHOPLinkSocketPath);
    if (!status)
        daemon.fail("cannot open the phone link", status.error());
    return link;
}

static void serveClients(platform::daemon::Daemon& daemon,
                         const std::shared_ptr<hopd::HOPRouter>& router) {
    // One service object is shared by every connection; the accept handler's copy of the pointer
    // keeps it alive after this function returns.
    auto service = std::make_shared<platform::tube::Service>(router->makeService());
    std::weak_ptr<hopd::HOPRouter> weak = router;
    daemon.serve(
        platform::hop::kHOPTubeServiceName,
        [service, weak](const std::shared_ptr<platform::tube::Connection>& c) {
            service->exportOn(*c);
            // Weak, because the connection stores the handler that captures it and a strong
            // pointer would keep it alive through itself.
            std::weak_ptr<platform::tube::Connection> ended = c;
            c->setInvalidationHandler([weak, ended] {
                // The router's client state belongs to its queue, so the clean-up is posted there.
                // The block holds the router strongly until it has run, but the connection only
                // weakly: it may be gone by then, and ownership still identifies it.
                if (auto r = weak.lock())
                    r->queue()->async([r, ended] { r->connectionEnded(ended); });
            });
            return true;
        },
        router->queue());
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("hopd", "The watch's end of the phone link.",
                                    platform::cli::CommandLine::Kind::Daemon);
    int port = 0;
    line.app()
        .add_option("--tcp", port,
                    "Serve the phone on this loopback TCP port instead of the link socket")
        ->type_name("PORT")
        ->check(CLI::Range(1, 65535));
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("hopd");
    // Before the link socket and the spool: a second hopd on a live root ends here.
    daemon.claim({platform::hop::kHOPTubeServiceName});
    auto router =
        std::make_shared<hopd::HOPRouter>(platform::dispatch::Queue::serial(hopd::kHOPRouterQueue));
    // The link is opened first but started last. In between, the router learns its link and clears
    // the spool, so the sweep comes before any client is served and cannot take a file that
    // belongs to this run.
    auto link = openLink(daemon, router, port);
    router->setLink(link);
    router->sweepSpool();
    serveClients(daemon, router);
    link->start();
    return daemon.run();
}
