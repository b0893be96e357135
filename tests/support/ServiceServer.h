#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/tube/Connection.h"

#include <functional>
#include <memory>
#include <string>

// The serving half of the test and benchmark daemons.
namespace testsupport {

// Gets each new connection, and whether svcmgr handed the listening socket over.
using ConnectionServer =
    std::function<void(const std::shared_ptr<platform::tube::Connection>&, bool activated)>;

// Listens on service (on queue; null: the listener's own), serves each new connection, calls
// listening once it listens, and runs the main run loop for good. Exits 2, saying why on
// stderr, when it cannot listen.
[[noreturn]] void serveService(const std::string& service,
                               std::shared_ptr<platform::dispatch::Queue> queue,
                               const ConnectionServer& serve,
                               const std::function<void()>& listening = {});

// Answers each message that waits for a reply with the message's own body.
void echoMessages(const std::shared_ptr<platform::tube::Connection>& connection, bool activated);

} // namespace testsupport
