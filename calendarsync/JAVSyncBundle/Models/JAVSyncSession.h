/*
 * Defines the delegate that works for one sync session and the narrow interface through which it
 * reaches the sync controller. The environment and, for sending, the change array are set on the
 * delegate first; the session then calls enqueueChanges() until it answers Done, or applyChanges()
 * and resetDataStore() when records come in. Incoming records go through JAVSyncSessionController,
 * so the delegate needs no other part of the controller.
 */
#pragma once

#include "platform/kz/KZSession.h"
#include "platform/regionallog/RegionalLog.h"

#include <deque>
#include <memory>

class JAVChangeArray;
class JAVEnvironment;
class JAVEventStore;

// What a session needs of the sync controller: the event store and where incoming records go.
class JAVSyncSessionController {
public:
    virtual ~JAVSyncSessionController() = default;
    virtual std::shared_ptr<JAVEventStore> eventStore() = 0;
    virtual void createOrUpdateKZObject(const std::shared_ptr<platform::kz::KZChange>& change) = 0;
    virtual void deleteKZObject(const std::shared_ptr<platform::kz::KZChange>& change) = 0;
    virtual void removeAllItems() = 0;
};

// The delegate of one companion sync session: hands a sending session's changes over ten at a
// time, and applies a receiving session's changes under a memory budget between saves.
class JAVSyncSession : public platform::kz::KZSessionDelegate {
public:
    static constexpr size_t kChangesPerEnqueue = 10;
    // Compared with the growth since the last save, not with the total in use.
    static constexpr int64_t kDirtyMemoryPerSave = 1048576;
    static constexpr const char* kPreferencesDomain = "com.velbin.AgendakitSync";
    static constexpr const char* kDisableSyncKey = "internal_disableSync";

    JAVSyncSession();
    ~JAVSyncSession() override;
    JAVSyncSession(const JAVSyncSession&) = delete;
    JAVSyncSession& operator=(const JAVSyncSession&) = delete;

    platform::kz::KZChangesState enqueueChanges(platform::kz::KZSession& session,
                                                const Enqueuer& enqueue,
                                                platform::Error* error) override;
    void applyChanges(platform::kz::KZSession& session,
                      const std::vector<std::shared_ptr<platform::kz::KZChange>>& changes,
                      Completion completion) override;
    bool resetDataStore(platform::kz::KZSession& session, platform::Error* error) override;
    // Does nothing here; the controller has its own sessionEnded() callback.
    void didEndWithError(platform::kz::KZSession&, const std::optional<platform::Error>&) override {}

    // Must be set before the first enqueueChanges(), which is the one call that loads it.
    void setChangeArray(std::shared_ptr<JAVChangeArray> array) { changeArray_ = std::move(array); }
    // Null once sending has begun, as the first enqueueChanges() lets the array go.
    const std::shared_ptr<JAVChangeArray>& changeArray() const { return changeArray_; }
    // Held apart from the array, so the number can still be read after the array is released.
    void setChangeCount(int64_t count) { changeCount_ = count; }
    int64_t changeCount() const { return changeCount_; }
    void setStart(double start) { start_ = start; }
    double start() const { return start_; }
    void setEnvironment(std::shared_ptr<JAVEnvironment> environment) {
        environment_ = std::move(environment);
    }
    const std::shared_ptr<JAVEnvironment>& environment() const { return environment_; }
    bool isFirst() const { return isFirst_; }

private:
    static bool syncDisabled();
    std::shared_ptr<JAVSyncSessionController> controller() const;
    // Returns the first error of the saves made along the way, or nothing; the caller does the
    // closing save.
    std::optional<platform::Error>
    applyEach(JAVSyncSessionController& controller, JAVEventStore& store,
              const std::vector<std::shared_ptr<platform::kz::KZChange>>& changes);

    // Cleared by the first enqueueChanges() or applyChanges(), whichever comes first.
    bool isFirst_ = true;
    // Changes not yet accepted by the enqueuer, in sending order.
    std::deque<std::shared_ptr<platform::kz::KZChange>> changeQueue_;
    kc_jasmora_logger_t transmissionLogger_;
    std::shared_ptr<JAVChangeArray> changeArray_;
    int64_t changeCount_ = 0;
    double start_ = 0;
    // A strong reference: the environment lives at least as long as this session delegate holds
    // it.
    std::shared_ptr<JAVEnvironment> environment_;
};
