#pragma once

#include "platform/tube/Interface.h"
#include "platform/tube/Listener.h"

#include <memory>

class JAVRPCEndpoint;

// Serves the watch's mutation clients on "com.velbin.MirlRemoteAgendakit.Mutator": each call
// is logged and handed to the mutation endpoint, which sends it to the phone. Only clients
// whose verified signature carries the mutator entitlement are taken.
class JAVMutatorListener : public platform::tube::ListenerDelegate,
                           public std::enable_shared_from_this<JAVMutatorListener> {
public:
    static constexpr const char* kService = "com.velbin.MirlRemoteAgendakit.Mutator";
    static constexpr const char* kEntitlement = "com.velbin.private.agendakitsync.mutator";

    static std::shared_ptr<JAVMutatorListener> initWithEndpoint(std::shared_ptr<JAVRPCEndpoint> endpoint);
    ~JAVMutatorListener() override;
    static std::shared_ptr<const platform::tube::Interface> remoteMutatorDaemonInterface();

    bool shouldAcceptNewConnection(platform::tube::Listener& listener,
                                   const std::shared_ptr<platform::tube::Connection>& connection) override;

private:
    JAVMutatorListener() = default;

    std::shared_ptr<platform::tube::Listener> listener_;
    std::shared_ptr<JAVRPCEndpoint> rpcEndpoint_;
};
