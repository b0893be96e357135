#pragma once

#include "platform/tube/Tube.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tubetest {

// The protocols the echo service and its clients speak.
std::shared_ptr<const platform::tube::Interface> echoServerInterface();
std::shared_ptr<const platform::tube::Interface> echoClientInterface();

// What the server side saw, for tests that run the service in their own process.
struct ServerObservations {
    std::mutex mutex;
    int accepted = 0;
    int invalidEvents = 0;
    int interruptedEvents = 0;
    int invalidationHandlerCalls = 0;
    std::vector<std::shared_ptr<platform::tube::Connection>> connections;

    int invalid() {
        std::lock_guard<std::mutex> lock(mutex);
        return invalidEvents;
    }
};

// The echo service: a dictionary service ("op" selects what it does) and the exported
// interface of echoServerInterface(), on one listener. The echo server program runs it;
// tests run it in their own process too.
//
// Dictionary ops: "echo" (reply {"echo": value, "pid"}), "twice" (a non-final then a final
// reply), "record" / "recorded" (whether the recorded request had a reply context), "fd"
// (reads the passed "fd", replies with its "content" and a new "fd"), "current" (whether
// Connection::current() is the message's connection), "peer" (the peer as the server sees
// it), "hold" / "release" (a transaction), "exitWhenClean", "activated", "exit", "waitfd"
// (blocks until a byte can be read from the passed "fd", then replies).
class EchoService : public platform::tube::ListenerDelegate,
                    public std::enable_shared_from_this<EchoService> {
public:
    struct Options {
        bool useDelegate = false; // else a new-connection handler
        bool refuseAll = false;   // the delegate says no
    };

    static platform::Result<std::shared_ptr<EchoService>> start(const std::string& serviceName,
                                                                Options options);
    static platform::Result<std::shared_ptr<EchoService>> start(const std::string& serviceName) {
        return start(serviceName, Options{});
    }

    const std::shared_ptr<platform::tube::Listener>& listener() const { return listener_; }
    ServerObservations& observations() { return observations_; }

    bool shouldAcceptNewConnection(platform::tube::Listener& listener,
                                   const std::shared_ptr<platform::tube::Connection>& c) override;

private:
    void setUp(const std::shared_ptr<platform::tube::Connection>& c);
    void handle(const platform::tube::Message& message);

    Options options_;
    std::shared_ptr<platform::tube::Listener> listener_;
    ServerObservations observations_;
    std::mutex mutex_;
    bool recordedExpectsReply_ = true;
};

} // namespace tubetest
