/*
 * Runs the sync service's sessions for the calendar store: it starts the service, accepts or
 * declines each session, and settles the outcome when one ends. A sending session takes its change
 * array from the observer and gets a timeout from a learned transfer rate; a receiving one keeps
 * an outer update session open on the store until it ends. Fault count and rates live in the tiny
 * store, so they are read back when a controller is built. Failures raise the count and schedule a
 * delayed retry, and a successful send clears it.
 */
#include "calendarsync/JAVSyncBundle/Models/JAVSyncController.h"

#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVMutatorListener.h"
#include "calendarsync/JAVRPCEndpoint.h"
#include "calendarsync/JAVStatusReporter.h"
#include "calendarsync/JAVProtobufSerializer.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/JAVTinyStore.h"
#include "calendarsync/ZULCrashSynthesizer.h"
#include "calendarsync/ZULLog.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"
#include "platform/svcmgr/Activity.h"
#include "platform/tracepoints/KDebugTrace.h"

#include <algorithm>
#include <cmath>
#include <random>

using platform::Dictionary;
using platform::Error;
using platform::kz::KZService;
using platform::kz::KZSession;

namespace {

constexpr int64_t kUserCancelled = -128;
constexpr int64_t kLostCollision = 2023;
constexpr int64_t kSessionTimedOut = 2007;
constexpr double kMinRate = 0.02;
constexpr double kMaxRate = 40;
constexpr double kMaxDelay = 5400;
constexpr int64_t kGracePeriod = 10;

// u in [0, 1): a 32-bit random number over 2^32.
double uniform() {
    // One engine serves all callers, and drawing from it changes its state, so the draw is locked.
    // The largest draw, 4294967295, divided by 2^32 still falls below 1.
    static std::mutex mutex;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    return double(uint32_t(engine())) / 4294967296.0;
}

// A number setting of the controller's domain, when it is one.
std::optional<double> numberSetting(const char* key) {
    auto value = platform::prefs::copyAppValue(key, JAVSyncController::kPreferencesDomain);
    if (value.isInteger())
        return double(value.asInt());
    if (value.isDouble())
        return value.asDouble();
    // A value of another type, such as a string, counts as unset, so callers fall back to their
    // defaults.
    return std::nullopt;
}

const char* kindOf(const KZSession& session) { return session.isResetSync() ? "reset" : "delta"; }

std::string describe(const std::optional<Error>& error) {
    return error ? error->description() : std::string("None");
}

} // namespace

std::shared_ptr<JAVSyncController>
JAVSyncController::initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment) {
    return initWithEnvironment(environment, JAVEventStore::initWithEnvironment(environment));
}

std::shared_ptr<JAVSyncController>
JAVSyncController::initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment,
                                       std::shared_ptr<JAVEventStore> store) {
    std::shared_ptr<JAVSyncController> controller(
        new JAVSyncController(environment, std::move(store)));
    // Has to follow construction: weak_from_this() yields an empty pointer until a shared_ptr owns
    // the object.
    controller->attach();
    return controller;
}

JAVSyncController::JAVSyncController(const std::shared_ptr<JAVEnvironment>& environment,
                                     std::shared_ptr<JAVEventStore> store)
    : environment_(environment), tinyStore_(environment->tinyStore()),
      queue_(platform::dispatch::Queue::serial("JAVSyncController")),
      eventStore_(std::move(store)) {
    // Rates are in changes per second. Until a session has taught a better figure, each starts at
    // 1.
    deltaRate_ = tinyStore_->getDoubleValueForKey(kDeltaRateKey, 1.0);
    fullRate_ = tinyStore_->getDoubleValueForKey(kFullRateKey, 1.0);
    observer_ = eventStore_ ? eventStore_->changeObserver() : nullptr;
}

// Steps that need the controller's own shared pointer.
void JAVSyncController::attach() {
    if (observer_)
        observer_->setDelegate(weak_from_this());
    std::weak_ptr<JAVSyncController> weak = weak_from_this();
    // The block holds the controller weakly, so the registration does not keep it alive. The
    // destructor removes it by this token.
    retryToken_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        kRetrySyncNotification, [weak](const Dictionary&) {
            if (auto self = weak.lock())
                self->retrySync();
        });
}

JAVSyncController::~JAVSyncController() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(retryToken_);
    if (auto service = syncService())
        service->suspend();
}

std::shared_ptr<KZService> JAVSyncController::syncService() const {
    // Copies the pointer under the lock, so callers use the service without holding it. The result
    // is null until start() has stored one.
    std::lock_guard lock(serviceMutex_);
    return syncService_;
}

void JAVSyncController::start() {
    // Later calls do nothing, even when resume() failed the first time. Another attempt to resume
    // is made when a device pairs.
    std::call_once(started_, [this] {
        JAVDaemonLog().info("Starting JAVSyncController");
        rpcEndpoint_ = JAVRPCEndpoint::initWithStore(eventStore_);
        mutatorListener_ = JAVMutatorListener::initWithEndpoint(rpcEndpoint_);
        if (auto environment = environment_.lock())
            statusReporter_ = JAVStatusReporter::initWithEnvironment(environment);
        auto service = KZService::initWithService(
            kService, 0, false, Dictionary{{"KZServiceOptionDiskBufferProtectionClass", int64_t(3)}});
        service->setOptions(Dictionary{{"HOPSendMessageOptionAllowCloudDeliveryKey", true}});
        service->setEngineType(2);
        service->setDelegate(weak_from_this(), queue_);
        {
            // Stored before resume(), so a callback that arrives early finds the service through
            // syncService(). The lock covers just the assignment and is not held while the service
            // resumes.
            std::lock_guard lock(serviceMutex_);
            syncService_ = service;
        }
        Error error;
        if (!service->resume(&error))
            JAVDaemonLog().error("Failed to resume KZService: %{public}@", error.description());
    });
}

void JAVSyncController::setNeedsFullSync() {
    JAVDaemonLog().info("Enqueueing a full sync");
    if (auto service = syncService())
        service->setNeedsResetSync();
}

void JAVSyncController::setNeedsReunionSync() {
    // With a limit of 3, fault counts 0 to 2 still ask for a delta, and from 3 on a full sync is
    // forced. A limit of 0 therefore forces a full sync every time.
    if (faultCount() < maxDeltaRetries()) {
        JAVDaemonLog().info("Enqueueing a delta reunion sync");
        platform::notify::NotificationCenter::defaultCenter().post(
            JAVDatabaseChangedExternallyNotification);
        return;
    }
    JAVDaemonLog().info("Reunion sync with faults- Forcing full sync");
    setNeedsFullSync();
}

int64_t JAVSyncController::maxDeltaRetries() const {
    auto value = numberSetting("maxDeltaRetries");
    // Unset, non-numeric and negative settings give the default. A fraction is cut off, so 2.9
    // means 2.
    if (!value || *value < 0)
        return kDefaultMaxDeltaRetries;
    return int64_t(*value);
}

int32_t JAVSyncController::faultCount() const {
    return tinyStore_->getIntegerValueForKey(kFaultCountKey, 0);
}

void JAVSyncController::removeAllItems() {
    JAVDaemonLog().info("Remove all items");
    if (eventStore_)
        eventStore_->removeAllItems();
}

void JAVSyncController::createOrUpdateKZObject(
    const std::shared_ptr<platform::kz::KZChange>& change) {
    JAVDaemonLog().debug("createOrUpdateKZObject:");
    // The casts pick the store method by the object's real class. A null change fails all three
    // and ends at the error log.
    if (auto c = std::dynamic_pointer_cast<JAVCalendarWrapper>(change))
        return eventStore_->updateCalendar(c);
    if (auto i = std::dynamic_pointer_cast<JAVICSWrapper>(change))
        return eventStore_->updateICS(i);
    if (auto s = std::dynamic_pointer_cast<JAVStoreWrapper>(change))
        return eventStore_->updateStore(s);
    JAVDaemonLog().error("object is not of recognized class: %{public}@",
                         change ? change->objectIdentifier() : std::string("(null)"));
}

void JAVSyncController::deleteKZObject(const std::shared_ptr<platform::kz::KZChange>& change) {
    if (auto d = std::dynamic_pointer_cast<JAVDeletionWrapper>(change)) {
        JAVDaemonLog().info("Got a deletion wrapper from KZStore: %{public}@", d->objectIdentifier());
        return eventStore_->deleteItem(d);
    }
    JAVDaemonLog().error("passed weird class: %{public}@",
                         change ? change->objectIdentifier() : std::string("(null)"));
}

// ---- Requests from the change observer

void JAVSyncController::changeObserverDidObserveChanges(JAVChangeObserver&) {
    // Only tells the service that there is something to send. The changes themselves are fetched
    // in startSession(), when the service opens a session.
    if (auto service = syncService())
        service->setHasChangesAvailable();
}

void JAVSyncController::changeObserverDidObserveNightlySync(JAVChangeObserver&) {
    // A nightly sync waits for a clean slate: while faults are outstanding the request is dropped,
    // not queued.
    if (faultCount() != 0) {
        JAVDaemonLog().info("Nightly sync requested but we have faults. Ignoring request.");
        return;
    }
    // Read by chooseContent(), which then fetches the nightly set instead of the ordinary changes.
    // The flag stays up until a sending session's outcome clears it.
    isNightlySync_ = true;
    if (auto service = syncService())
        service->setHasChangesAvailable();
}

void JAVSyncController::changeObserverDidObserveResetSync(JAVChangeObserver&) {
    setNeedsFullSync();
}

void JAVSyncController::changeObserverDidObserveMigration(JAVChangeObserver&) {
    auto environment = environment_.lock();
    auto coordinator = environment ? environment->syncCoordinator() : nullptr;
    // A missing environment or coordinator is treated like a phone that has not been heard from.
    if (!coordinator || !coordinator->okToPerformDeltaSync()) {
        JAVDaemonLog().info("Migration check dropped as we haven't heard from the phone yet.");
        return;
    }
    // receivingEnded() writes 1 under this key, so migration requests stop forcing full syncs once
    // a received session has ended.
    if (tinyStore_->getIntegerValueForKey(kMigrationSyncCountKey, 0) <= 0) {
        JAVDaemonLog().info("Requested migration sync");
        setNeedsFullSync();
        return;
    }
    JAVDaemonLog().info("Migration number is fine, no migration sync needed.");
}

// ---- Session start

bool JAVSyncController::decline() {
    // Undoes what startSession() and acceptSending() have set so far, so a refused session leaves
    // neither a delegate nor a completion behind. Returns false for the caller to pass straight
    // on.
    syncSession_.reset();
    completion_ = nullptr;
    return false;
}

void JAVSyncController::closeOuterUpdates() {
    // The session kept in openedBy_ stands for one beginUpdates() still to be matched. Clearing it
    // before endUpdates() keeps the pair balanced however many paths call this: a second call
    // finds nothing to close.
    if (!openedBy_)
        return;
    openedBy_.reset();
    notify_post(JAVAgendakitSyncSaveComplete);
    eventStore_->endUpdates();
}

bool JAVSyncController::startSession(KZService&, const std::shared_ptr<KZSession>& session,
                                     Error*) {
    JAVDaemonLog().info("startSession-mark-#perf");
    JAVDaemonLog().info("startSession %{public}@ %{public}@ session: %{public}@",
                        session->isSending() ? "sending" : "receiving", kindOf(*session),
                        session->identifier());
    // The report does not stop the new session, whose delegate replaces the old one below.
    if (syncSession_)
        ZULCrashSynthesizer::writeCrashReport("Session already in progress.");
    // A receiving session that never ended still holds the store's outer update session.
    closeOuterUpdates();
    auto delegate = std::make_shared<JAVSyncSession>();
    delegate->setEnvironment(environment_.lock());
    syncSession_ = delegate;
    if (!session->isSending()) {
        // A receiving session has no content to choose and is accepted at once. The store's update
        // session opened here stays open until the session ends or another one starts.
        notify_post(JAVAgendakitSyncIsSaving);
        eventStore_->beginUpdates(false);
        openedBy_ = session;
        session->setSessionMetadata(Dictionary{{"encoding", "ICS"}});
    } else {
        double rate = 0;
        // Two steps can refuse: choosing finds nothing worth sending, or accepting meets a timeout
        // or an empty count. Both leave through decline().
        auto changes = chooseContent(*session, &rate);
        if (!changes || !acceptSending(*session, changes, rate, delegate))
            return decline();
    }
    // Reached only by accepted sessions, so a declined one never has the delegate or serializer
    // attached.
    session->setDelegate(delegate);
    session->setSerializer(std::make_shared<JAVProtobufSerializer>());
    session->setCanRestart(false);
    session->setCanRollback(false);
    kdebug_trace(kTraceSessionAccepted, 0, 0, 0, 0);
    return true;
}

// The sending session's change array, or none to decline.
std::shared_ptr<JAVChangeArray> JAVSyncController::chooseContent(KZSession& session,
                                                                 double* rate) {
    // A reset sync skips the truncation and emptiness checks below. An empty result is caught
    // later, by the count in acceptSending().
    if (session.isResetSync()) {
        *rate = fullRate_;
        return observer_->fetchEverything();
    }
    auto changes = isNightlySync_ ? observer_->fetchNightly() : observer_->fetchChanges();
    // A truncated delta cannot tell the whole story, so it is given up for a full sync, which the
    // service opens as a session of its own. The timeout marker, a shared object compared by
    // pointer, is excluded: a slow database is no reason for a reset.
    if (changes && changes->isTruncated && changes != JAVChangeArray::timeoutNull()) {
        JAVDaemonLog().error("Delta sync fired but it really wants to be a reset sync.");
        setNeedsFullSync();
        return nullptr;
    }
    *rate = deltaRate_;
    if (!changes || changes->isEffectivelyEmpty) {
        JAVDaemonLog().info("Change set was empty, not starting a sync session.");
        // There is nothing to transfer, so the set's completion runs now instead of waiting for a
        // session to end.
        if (changes && changes->completion)
            changes->completion();
        return nullptr;
    }
    return changes;
}

bool JAVSyncController::acceptSending(KZSession& session,
                                      const std::shared_ptr<JAVChangeArray>& changes, double rate,
                                      const std::shared_ptr<JAVSyncSession>& delegate) {
    delegate->setChangeArray(changes);
    // Kept until the session ends: sendingSucceeded() runs it, sendingFailed() drops it.
    completion_ = changes->completion;
    delegate->setChangeCount(int64_t(changes->count()));
    // A timeout counts as a fault and is retried after a delay. It has to be tested before the
    // count, or a marker with no changes would pass for an empty set and its completion would run.
    if (changes == JAVChangeArray::timeoutNull()) {
        JAVDaemonLog().error("Timed out waiting for local database. Will schedule retry.");
        bumpFaultsAndScheduleRetry();
        return false;
    }
    if (changes->count() == 0) {
        JAVDaemonLog().info("Second check of change set was empty, not starting a sync session.");
        if (changes->completion)
            changes->completion();
        return false;
    }
    delegate->setStart(JAVSyncWindow::currentAbsoluteTime());
    JAVDaemonLog().info("Change count: %d, rate estimate: %f", int64_t(changes->count()), rate);
    // The same timeout is used for the whole session and for a single message, so one slow message
    // may use up the full allowance.
    double timeout = sessionTimeout(int64_t(changes->count()), rate,
                                    numberSetting("minSessionTimeout").value_or(kDefaultMinTimeout),
                                    numberSetting("maxSessionTimeout").value_or(kDefaultMaxTimeout));
    session.setFullSessionTimeout(timeout);
    JAVDaemonLog().info("Session timeout: %f", timeout);
    session.setPerMessageTimeout(timeout);
    session.setSessionMetadata(Dictionary{{"encoding", platform::Array{platform::Value("ICS")}}});
    return true;
}

double JAVSyncController::sessionTimeout(int64_t changes, double rate, double min, double max) {
    // Allows a fifth more time than the rate predicts: 100 changes at 2 a second give 100 * 1.2 /
    // 2 = 60 seconds. A rate of 0 would divide by zero and gets 3000 instead.
    double t = rate != 0 ? double(changes) * 1.2 / rate : 3000;
    if (t < min)
        t = min;
    // Tested last, so the maximum wins if the settings put the minimum above it.
    if (t > max)
        t = max;
    return t;
}

double JAVSyncController::learnedRate(double old, int64_t changes, double seconds) {
    // A send that took no measurable time is counted as one second, which avoids a division by
    // zero.
    if (seconds == 0)
        seconds = 1;
    double r = double(changes) / seconds;
    // The old estimate weighs twice as much as the new measurement, so one odd session moves it
    // only partly. With an old rate of 1 and 50 changes in 10 seconds, r is 5 and the result (5 +
    // 2) / 3, about 2.33. The floor keeps a very slow session from driving the rate to zero.
    return std::max(std::min((r + 2 * old) / 3, kMaxRate), kMinRate);
}

double JAVSyncController::nextDelay(int64_t faults, double u) {
    // Past the 14th fault the base is the cap anyway: no shift that overflows.
    int64_t n = std::clamp<int64_t>(faults, 1, 14);
    // The base doubles with each fault: 10 seconds for the first, 80 for the fourth, 5120 for the
    // tenth. The eleventh would be 10240 and is held at 5400.
    double base = std::min(10.0 * double(int64_t(1) << (n - 1)), kMaxDelay);
    // Spreads the delay from 80 up to just under 120 percent of the base, so a first fault waits 8
    // to 12 seconds. The spread comes after the cap, so long delays can reach nearly 6480.
    return base * (0.8 + 0.4 * u);
}

// ---- Session end

void JAVSyncController::sessionEnded(KZService& service, const std::shared_ptr<KZSession>& session,
                                     const std::optional<Error>& error) {
    kdebug_trace(kTraceSessionEnded, 0, 0, 0, 0);
    JAVDaemonLog().info("sessionEnded-mark-#perf");
    if (!session) {
        JAVDaemonLog().error("Session is nil");
        return;
    }
    auto current = service.currentSession();
    // The service has already moved on from this session, so its outcome is not settled: no fault
    // is counted, no rate learned and no completion run. If another session is current,
    // syncSession_ belongs to that one and is left alone.
    if (current != session) {
        // The outer update session this session opened is closed all the same.
        if (openedBy_ == session)
            closeOuterUpdates();
        if (!current) {
            JAVDaemonLog().info("service.currentSession is nil, clearing user session.");
            syncSession_.reset();
        } else {
            JAVDaemonLog().error("Current session [%{public}@] != ending session [%{public}@]. "
                                 "Error: %{public}@ Dropping notificaiton on floor.",
                                 current->identifier(), session->identifier(), describe(error));
        }
        return;
    }
    endSession(session, error);
}

void JAVSyncController::endSession(const std::shared_ptr<KZSession>& session,
                                   const std::optional<Error>& error) {
    JAVDaemonLog().info("sessionEnded %{public}@ session: %{public}@", kindOf(*session),
                        session->identifier());
    // A local reference, as the outcome handlers still need the start time and change count it
    // holds.
    auto delegate = syncSession_;
    if (session->isSending())
        sendingEnded(*session, error, delegate);
    else
        receivingEnded(error);
    session->setDelegate(nullptr);
    syncSession_.reset();
}

void JAVSyncController::sendingEnded(KZSession& session, const std::optional<Error>& error,
                                     const std::shared_ptr<JAVSyncSession>& delegate) {
    JAVDaemonLog().info("Send complete with error: %{public}@", describe(error));
    // The faked failure is rolled only when the send really succeeded. It then reaches
    // sendingFailed() without an error, which reads as code 0.
    if (error || shouldFakeFailure())
        sendingFailed(session, error, delegate);
    else
        sendingSucceeded(session, delegate);
}

void JAVSyncController::sendingFailed(KZSession& session, const std::optional<Error>& error,
                                      const std::shared_ptr<JAVSyncSession>& delegate) {
    // Dropped without being run, so the set is not reported as delivered.
    completion_ = nullptr;
    if (session.isResetSync() || isNightlySync_) {
        JAVDaemonLog().info("Failed session was a reset so setting up retry to be a reset.");
        // The retry goes out as an ordinary delta, not as another nightly fetch.
        isNightlySync_ = false;
        // Written for the record; every retry is asked for as a delta.
        tinyStore_->setIntegerValue(1, kRetryMustBeResetKey);
    }
    JAVDaemonLog().info("Sync failed.");
    JAVDaemonLog().error("There was a sync error%{public}@.", error ? "" : " (FAKE)");
    int64_t code = error ? error->code() : 0;
    // A cancelled session adds no fault and schedules nothing here.
    if (code == kUserCancelled) {
        JAVDaemonLog().info("UserCancelled error, retry should already be scheduled.");
        return;
    }
    // Losing to another session is not counted as a fault either. The same kind of sync is
    // requested again at once, without the growing delay.
    if (code == kLostCollision) {
        retrySession(session);
        JAVDaemonLog().info("LostCollisionTest error, retry should already be scheduled.");
        return;
    }
    if (code == kSessionTimedOut && delegate && session.fullSessionTimeout() > 0) {
        // Assumes the transfer runs at half the speed that would just have met the timeout. If 100
        // changes ran out of 60 seconds, the rate becomes 100 / 120, about 0.83, and the next
        // timeout for 100 changes is 144 seconds before the limits apply. The value replaces the
        // old estimate outright, without the averaging in learnedRate().
        double rate = double(delegate->changeCount()) / (2 * session.fullSessionTimeout());
        (session.isResetSync() ? fullRate_ : deltaRate_) = rate;
        storeRates();
    }
    // Reached by timeouts, by codes not singled out above and by faked failures.
    bumpFaultsAndScheduleRetry();
}

void JAVSyncController::sendingSucceeded(KZSession& session,
                                         const std::shared_ptr<JAVSyncSession>& delegate) {
    // The member is emptied before the call, so the completion runs once and anything it triggers
    // finds no stale copy.
    if (auto completion = std::exchange(completion_, nullptr))
        completion();
    // A nightly set is fetched separately from the ordinary changes, so a plain delta is requested
    // to pick those up. The flag is lowered just below, which makes the next fetch an ordinary
    // one.
    if (isNightlySync_ && !session.isResetSync()) {
        JAVDaemonLog().info("Following nightly sync with request for delta");
        if (auto service = syncService())
            service->setHasChangesAvailable();
    }
    isNightlySync_ = false;
    // Besides ending the retries, a zero count lets nightly syncs through again and makes a retry
    // that is still scheduled do nothing when it fires.
    tinyStore_->setIntegerValue(0, kFaultCountKey);
    tinyStore_->setIntegerValue(0, kRetryMustBeResetKey);
    if (!delegate)
        return;
    double seconds = JAVSyncWindow::currentAbsoluteTime() - delegate->start();
    // A reference, so the assignment below updates the member itself. Full and delta sessions
    // learn separate rates.
    double& estimate = session.isResetSync() ? fullRate_ : deltaRate_;
    estimate = learnedRate(estimate, delegate->changeCount(), seconds);
    storeRates();
    JAVDaemonLog().info("Computed rate: %f",
                        double(delegate->changeCount()) / (seconds == 0 ? 1 : seconds));
    JAVDaemonLog().info("New estimated rates: full %f, delta %f", fullRate_, deltaRate_);
}

void JAVSyncController::receivingEnded(const std::optional<Error>& error) {
    // Done whatever the error, because the outer update session must be closed in either case. The
    // two marks below are likewise written with or without an error.
    closeOuterUpdates();
    tinyStore_->setIntegerValue(1, kMigrationSyncCountKey);
    tinyStore_->setIntegerValue(1, kHeardFromPhoneKey);
    JAVDaemonLog().info("Recv complete with error: %{public}@", describe(error));
}

void JAVSyncController::storeRates() {
    tinyStore_->setDoubleValue(fullRate_, kFullRateKey);
    tinyStore_->setDoubleValue(deltaRate_, kDeltaRateKey);
}

std::shared_ptr<KZSession>
JAVSyncController::willPreferSession(KZService&, const std::shared_ptr<KZSession>& session,
                                     const std::shared_ptr<KZSession>& over) {
    JAVDaemonLog().info("willPreferSession-mark-#perf");
    // The service runs `session` in place of `over`: the loser is asked for again.
    if (over && over->isSending())
        retrySession(*over);
    return session;
}

void JAVSyncController::retrySession(const KZSession& session) {
    auto service = syncService();
    if (!service)
        return;
    if (session.isResetSync())
        service->setNeedsResetSync();
    else
        service->setHasChangesAvailable();
}

void JAVSyncController::serviceDidPairDevice(KZService&) {
    std::weak_ptr<JAVSyncController> weak = weak_from_this();
    // Moves to the controller's queue before resuming. The weak pointer lets the controller go
    // away while the block waits, in which case nothing happens.
    queue_->async([weak] {
        auto self = weak.lock();
        auto service = self ? self->syncService() : nullptr;
        if (!service)
            return;
        Error error;
        if (!service->resume(&error))
            JAVDaemonLog().info(
                "Resuming KZService on device-paired returned (possibly benign) error: %{public}@",
                error.description());
    });
}

// ---- Retries

void JAVSyncController::bumpFaultsAndScheduleRetry() {
    // Written before scheduling, because scheduleRetry() reads the count back from the store to
    // work out the delay.
    tinyStore_->setIntegerValue(faultCount() + 1, kFaultCountKey);
    scheduleRetry();
}

void JAVSyncController::scheduleRetry() {
    int32_t faults = faultCount();
    if (faults < 1)
        return;
    double delay = nextDelay(faults, uniform());
    JAVDaemonLog().info("Scheduling retry sync in %f seconds", delay);
    // The delay is passed in whole seconds with the fraction cut off: 8.7 becomes 8.
    Dictionary criteria{{platform::svcmgr::kActivityPriority,
                         platform::svcmgr::kActivityPriorityUtility},
                        {platform::svcmgr::kActivityAllowBattery, true},
                        {platform::svcmgr::kActivityGracePeriod, kGracePeriod},
                        {platform::svcmgr::kActivityDelay, int64_t(delay)}};
    std::weak_ptr<JAVSyncController> weak = weak_from_this();
    auto activity = platform::svcmgr::registerActivity(kRetryActivity, criteria, queue_,
                                       [weak](platform::svcmgr::Activity& activity) {
        // The handler can be called for other states of the activity as well, and only Run may
        // trigger the retry. It posts the notification that attach() subscribed to, which leads to
        // retrySync().
        if (activity.state() != platform::svcmgr::ActivityState::Run)
            return;
        platform::notify::NotificationCenter::defaultCenter().post(kRetrySyncNotification);
    });
    // Guards the pointer that retryActivity() may read from another thread. A later retry replaces
    // the activity kept here.
    std::lock_guard lock(retryMutex_);
    retryActivity_ = activity;
}

std::shared_ptr<platform::svcmgr::Activity> JAVSyncController::retryActivity() const {
    std::lock_guard lock(retryMutex_);
    return retryActivity_;
}

void JAVSyncController::retrySync() {
    int32_t faults = faultCount();
    // A send may have succeeded since the retry was scheduled, which leaves nothing to repeat.
    if (faults == 0)
        return;
    JAVDaemonLog().info("Retrying a failed sync (%d) (delta)", int64_t(faults));
    platform::notify::NotificationCenter::defaultCenter().post(
        JAVDatabaseChangedExternallyNotification);
}

bool JAVSyncController::shouldFakeFailure() const {
    if (!ZULLog::isInternalDevice())
        return false;
    auto probability = numberSetting("internal_probabilityOfSyncFailure");
    // Without the setting no failure is faked. Since the draw stays below 1, a probability of 1
    // fails every send, and 0 fails none.
    return probability && *probability > uniform();
}
