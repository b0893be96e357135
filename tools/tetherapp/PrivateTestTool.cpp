// tetherprivate: the private test tool. It connects to the daemon's private service, answers every
// privilege question with yes and prints each complication ping ("ping BUNDLE-ID"). Runs until
// SIGTERM.
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"

#include <cstdio>

using namespace platform;
using Client = platform::tetherlink::TQTUBEPrivateManagerClientProtocol;

int main() {
    auto connection = tube::Connection::create(tetherlink::kTQPrivateServiceName, dispatch::mainQueue());
    tube::service<Client>(
        tube::row<Client::Ping>(nullptr, tube::RunOn::connection(),
                                [](const tube::Caller&, std::string bundleID) {
                                    std::printf("ping %s\n", bundleID.c_str());
                                    std::fflush(stdout);
                                }),
        tube::row<Client::IsPrivileged>(nullptr, tube::RunOn::connection(),
                                        [](const tube::Caller&, std::string bundleID, auto reply) {
                                            std::printf("privileged? %s\n", bundleID.c_str());
                                            std::fflush(stdout);
                                            reply(true, std::nullopt);
                                        }),
        tube::row<Client::TwinstartStarted>(nullptr, tube::RunOn::connection(),
                                            [](const tube::Caller&, auto reply) { reply(std::nullopt); }))
        .exportOn(*connection);
    connection->setRemoteObjectInterface(tube::interfaceOf<platform::tetherlink::TQTUBEPrivateManagerDaemonProtocol>());
    connection->setInvalidationHandler([] {
        std::printf("invalidated\n");
        std::fflush(stdout);
        std::_Exit(3);
    });
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    // Any message makes the connection; the daemon asks its questions on it.
    connection->send(Dictionary{{"hello", true}});
    std::printf("connected\n");
    std::fflush(stdout);
    dispatch::runMain();
}
