#pragma once

// Stands in for the sync controller in tests: accepts the phone's sessions on the calendar
// sync service, gives each a JAVSyncSession (a sending one carries the observer's delta), and
// routes incoming records to the event store by class.
#include "calendarsync/JAVSyncBundle/Models/JAVSyncSession.h"
#include "platform/kz/KZService.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class JAVEnvironment;
class JAVEventStore;

namespace storetest {

class AgendaTestController : public platform::kz::KZServiceDelegate,
                             public JAVSyncSessionController,
                             public std::enable_shared_from_this<AgendaTestController> {
public:
    AgendaTestController(std::shared_ptr<JAVEnvironment> environment,
                         std::shared_ptr<JAVEventStore> store)
        : environment_(std::move(environment)), store_(std::move(store)) {}

    // KZServiceDelegate
    bool startSession(platform::kz::KZService&,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      platform::Error* error) override;
    void sessionEnded(platform::kz::KZService&,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      const std::optional<platform::Error>& error) override;

    // JAVSyncSessionController
    std::shared_ptr<JAVEventStore> eventStore() override { return store_; }
    void createOrUpdateKZObject(const std::shared_ptr<platform::kz::KZChange>& change) override;
    void deleteKZObject(const std::shared_ptr<platform::kz::KZChange>& change) override;
    void removeAllItems() override;

    int ended() const { return ended_; }
    std::optional<platform::Error> lastEndError() const;
    int unrouted() const { return unrouted_; }

private:
    std::shared_ptr<JAVEnvironment> environment_;
    std::shared_ptr<JAVEventStore> store_;
    mutable std::mutex mutex_;
    std::shared_ptr<JAVSyncSession> session_;
    std::shared_ptr<JAVChangeArray> sending_;
    std::optional<platform::Error> endError_;
    std::atomic<int> ended_{0};
    std::atomic<int> unrouted_{0};
};

} // namespace storetest
