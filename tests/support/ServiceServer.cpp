/*
 * Runs a daemon's serving side: serveService creates the listener, passes each connection to the
 * caller's function and then stays in the main run loop, while echoMessages is one such function.
 */
#include "tests/support/ServiceServer.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/tube/Tube.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace tube = platform::tube;

void serveService(const std::string& service, std::shared_ptr<platform::dispatch::Queue> queue,
                  const ConnectionServer& serve, const std::function<void()>& listening) {
    auto listener = tube::Listener::create(service, std::move(queue));
    if (!listener) {
        std::fprintf(stderr, "cannot listen: %s\n",
                     listener.error().localizedDescription().c_str());
        std::exit(2);
    }
    // Read once here and captured by value, so each connection is told the same answer.
    const bool activated = (*listener)->isActivated();
    (*listener)->setNewConnectionHandler(
        [serve, activated](std::shared_ptr<tube::Connection> c) { serve(c, activated); });
    (*listener)->resume();
    // Called only after resume(), so whoever it tells can connect at once.
    if (listening)
        listening();
    platform::dispatch::runMain();
}

void echoMessages(const std::shared_ptr<tube::Connection>& connection, bool) {
    connection->setEventHandler([](const tube::Event& e) {
        if (!e.isMessage())
            return;
        // No reply object means the sender awaits none, so nothing is sent back.
        auto reply = e.message().createReply();
        if (!reply)
            return;
        reply->body() = e.message().body();
        e.message().remoteConnection()->send(*reply);
    });
    connection->resume();
}

} // namespace testsupport
