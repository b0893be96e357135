#pragma once

#include "platform/tube/Interface.h"
#include "platform/tube/Listener.h"

#include <memory>

class JAVEnvironment;

// Answers on "com.velbin.agendakitsync.statusreporter" whether failed syncs are still being
// worked off. Open to every local client: the answer is one boolean.
class JAVStatusReporter : public platform::tube::ListenerDelegate,
                          public std::enable_shared_from_this<JAVStatusReporter> {
public:
    static constexpr const char* kService = "com.velbin.agendakitsync.statusreporter";

    static std::shared_ptr<JAVStatusReporter>
    initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment);
    ~JAVStatusReporter() override;
    static std::shared_ptr<const platform::tube::Interface> statusReporterProtocol();

    bool shouldAcceptNewConnection(platform::tube::Listener& listener,
                                   const std::shared_ptr<platform::tube::Connection>& connection) override;

private:
    JAVStatusReporter() = default;

    std::shared_ptr<platform::tube::Listener> listener_;
    std::weak_ptr<JAVEnvironment> environment_;
};
