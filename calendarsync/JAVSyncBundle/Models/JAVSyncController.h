#pragma once

#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncSession.h"
#include "platform/dispatch/Queue.h"
#include "platform/kz/KZService.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/svcmgr/Activity.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class JAVEnvironment;
class JAVEventStore;
class JAVMutatorListener;
class JAVRPCEndpoint;
class JAVStatusReporter;
class JAVTinyStore;

inline constexpr const char* JAVAgendakitSyncSaveComplete = "JAVAgendakitSyncSaveComplete";

// The daemon's end of the calendar sync service: decides what each session the phone offers
// carries, sizes its time-out from learned rates, and after it ends moves the change cursor,
// learns the rate and counts faults, retrying with back-off through a scheduled activity.
class JAVSyncController : public platform::kz::KZServiceDelegate,
                          public JAVSyncSessionController,
                          public JAVChangeObserverDelegate,
                          public std::enable_shared_from_this<JAVSyncController> {
public:
    static constexpr const char* kService = "com.velbin.private.quorl.agendakitsync";
    static constexpr const char* kRetryActivity = "com.velbin.agendakitsync.retry";
    static constexpr const char* kRetrySyncNotification = "com.velbin.agendakitsync.retrysync";
    static constexpr const char* kPreferencesDomain = "com.velbin.AgendakitSync";
    static constexpr const char* kFaultCountKey = "FaultCount";
    static constexpr const char* kRetryMustBeResetKey = "RetryMustBeReset";
    static constexpr const char* kDeltaRateKey = "DeltaEstRate";
    static constexpr const char* kFullRateKey = "FullEstRate";
    static constexpr const char* kMigrationSyncCountKey = "MigrationSyncCount";
    static constexpr const char* kHeardFromPhoneKey = "heardFromPhone";
    static constexpr int64_t kDefaultMaxDeltaRetries = 10;
    static constexpr double kDefaultMinTimeout = 600;
    static constexpr double kDefaultMaxTimeout = 3000;
    static constexpr uint32_t kTraceSessionAccepted = 0x2BBF0014;
    static constexpr uint32_t kTraceSessionEnded = 0x2BBF0018;

    static std::shared_ptr<JAVSyncController>
    initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment);
    // With an event store of the caller's making.
    static std::shared_ptr<JAVSyncController>
    initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment,
                        std::shared_ptr<JAVEventStore> store);
    ~JAVSyncController() override;
    JAVSyncController(const JAVSyncController&) = delete;
    JAVSyncController& operator=(const JAVSyncController&) = delete;

    void start();
    void setNeedsFullSync();
    void setNeedsReunionSync();
    int64_t maxDeltaRetries() const;
    void scheduleRetry();
    void bumpFaultsAndScheduleRetry();
    std::shared_ptr<platform::kz::KZService> syncService() const;
    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    double deltaRateEstimate() const { return deltaRate_; }
    double fullRateEstimate() const { return fullRate_; }
    bool isNightlySync() const { return isNightlySync_; }

    // Pure steps of the bookkeeping.
    // changes × 1.2 / rate (3000 s at rate 0), then raised to `min` and cut to `max`.
    static double sessionTimeout(int64_t changes, double rate, double min, double max);
    // One third the rate just seen, two thirds the old one, bounded to [0.02, 40].
    static double learnedRate(double old, int64_t changes, double seconds);
    // min(10 × 2^(n−1), 5400) × (0.8 + 0.4 × u), u in [0, 1).
    static double nextDelay(int64_t faults, double u);

    // JAVSyncSessionController
    std::shared_ptr<JAVEventStore> eventStore() override { return eventStore_; }
    void createOrUpdateKZObject(const std::shared_ptr<platform::kz::KZChange>& change) override;
    void deleteKZObject(const std::shared_ptr<platform::kz::KZChange>& change) override;
    void removeAllItems() override;

    // KZServiceDelegate
    bool startSession(platform::kz::KZService& service,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      platform::Error* error) override;
    void sessionEnded(platform::kz::KZService& service,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      const std::optional<platform::Error>& error) override;
    std::shared_ptr<platform::kz::KZSession>
    willPreferSession(platform::kz::KZService& service,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      const std::shared_ptr<platform::kz::KZSession>& over) override;
    void serviceDidPairDevice(platform::kz::KZService& service) override;
    // The end of the service's current session, past the check that it is.
    void endSession(const std::shared_ptr<platform::kz::KZSession>& session,
                    const std::optional<platform::Error>& error);
    // The retry activity last registered, if any.
    std::shared_ptr<platform::svcmgr::Activity> retryActivity() const;

    // JAVChangeObserverDelegate
    void changeObserverDidObserveChanges(JAVChangeObserver& observer) override;
    void changeObserverDidObserveNightlySync(JAVChangeObserver& observer) override;
    void changeObserverDidObserveResetSync(JAVChangeObserver& observer) override;
    void changeObserverDidObserveMigration(JAVChangeObserver& observer) override;

private:
    JAVSyncController(const std::shared_ptr<JAVEnvironment>& environment,
                      std::shared_ptr<JAVEventStore> store);
    void attach();
    bool decline();
    std::shared_ptr<JAVChangeArray> chooseContent(platform::kz::KZSession& session, double* rate);
    bool acceptSending(platform::kz::KZSession& session, const std::shared_ptr<JAVChangeArray>& changes,
                       double rate, const std::shared_ptr<JAVSyncSession>& delegate);
    void sendingEnded(platform::kz::KZSession& session, const std::optional<platform::Error>& error,
                      const std::shared_ptr<JAVSyncSession>& delegate);
    void sendingFailed(platform::kz::KZSession& session, const std::optional<platform::Error>& error,
                       const std::shared_ptr<JAVSyncSession>& delegate);
    void sendingSucceeded(platform::kz::KZSession& session,
                          const std::shared_ptr<JAVSyncSession>& delegate);
    void receivingEnded(const std::optional<platform::Error>& error);
    void closeOuterUpdates();
    void storeRates();
    void retrySession(const platform::kz::KZSession& session);
    void retrySync();
    bool shouldFakeFailure() const;
    int32_t faultCount() const;
    std::shared_ptr<JAVTinyStore> tinyStore() const { return tinyStore_; }

    std::weak_ptr<JAVEnvironment> environment_;
    std::shared_ptr<JAVTinyStore> tinyStore_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<JAVEventStore> eventStore_;
    std::shared_ptr<JAVChangeObserver> observer_;
    // Set once by start(), read from the observer's and the daemon's threads.
    mutable std::mutex serviceMutex_;
    std::shared_ptr<platform::kz::KZService> syncService_;
    // Made at start, kept for the life of the process.
    std::shared_ptr<JAVRPCEndpoint> rpcEndpoint_;
    std::shared_ptr<JAVMutatorListener> mutatorListener_;
    std::shared_ptr<JAVStatusReporter> statusReporter_;
    // On queue_, apart from the nightly flag.
    std::shared_ptr<JAVSyncSession> syncSession_;
    std::function<void()> completion_;
    std::atomic<bool> isNightlySync_{false};
    double deltaRate_ = 1.0;
    double fullRate_ = 1.0;
    // The receiving session whose outer update session is open: closed at its end whatever
    // the service says its current session is, or before another session starts.
    std::shared_ptr<platform::kz::KZSession> openedBy_;
    mutable std::mutex retryMutex_;
    std::shared_ptr<platform::svcmgr::Activity> retryActivity_;
    std::once_flag started_;
    platform::notify::NotificationCenter::Token retryToken_ = 0;
};
