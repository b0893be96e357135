#pragma once

#include <memory>

class JAVEnvironment;

// Names the notifications that start a paired and a reunion sync, and holds delta syncs back
// until the phone has been heard from.
class JAVSyncCoordinator {
public:
    static constexpr const char* kHeardFromPhoneKey = "heardFromPhone";

    static const char* receivedStartSyncNotificationString() {
        return "com.velbin.agendakitsync.recievedtwinstartstart";
    }
    static const char* receivedReunionSyncNotificationString() {
        return "com.velbin.agendakitsync.recievedreunionsyncstart";
    }

    static std::shared_ptr<JAVSyncCoordinator>
    initWithEnvironment(std::weak_ptr<JAVEnvironment> environment);

    bool okToPerformDeltaSync() const;

private:
    explicit JAVSyncCoordinator(std::weak_ptr<JAVEnvironment> environment)
        : environment_(std::move(environment)) {}

    std::weak_ptr<JAVEnvironment> environment_;
};
