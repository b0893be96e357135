/*
 * Decides what each companion sync session carries and what its outcome means for the next one.
 * Store changes go through storeChangeSource_ to the service, which later calls startSession();
 * that takes either a delta since lastSyncAnchor_ or the full item list and wraps it in a
 * QSTSyncSession. sessionEnded() then advances and saves the anchor, or asks the throttler for a
 * retry that comes back through retrySource_ as a reset request. An accepted start suspends both
 * signal sources, and the matching end releases them.
 */
#include "appregistry/QSTSyncCoordinator.h"

#include "appregistry/QSTExponentialThrottlingPolicy.h"
#include "appregistry/QSTLog.h"
#include "appregistry/QSTSyncConstants.h"
#include "platform/kz/KZConstants.h"
#include "platform/notify/Notify.h"

#include <algorithm>
#include <array>

namespace appregistry {

using platform::Error;
using platform::Value;
using platform::kz::KZService;
using platform::kz::KZSession;
namespace dispatch = platform::dispatch;

// The companion sync service's failures worth another (full) session.
static constexpr std::array<int64_t, 9> kRetryableCodes = {1002, 1003, 1004, 1005, 2006,
                                                           2007, 2011, 2015, 2016};
static constexpr uint32_t kMaximumRetryCount = 10;

static std::string describe(const std::optional<QSTWorkspaceChangeLogAnchor>& anchor) {
    return anchor ? anchor->description() : std::string("(null)");
}

QSTSyncCoordinator::QSTSyncCoordinator(std::shared_ptr<QSTApplicationStore> store,
                                       platform::prefs::UserDefaults defaults)
    // Made before the full-sync notification is registered, so its handler always finds them.
    : service_(KZService::initWithService(QSTSyncServiceName, QSTSyncServicePriority, true)),
      queue_(dispatch::Queue::serial(QSTSyncQueueLabel)), applicationStore_(std::move(store)),
      defaults_(std::move(defaults)) {}

// Registration is a second step because setUp() needs weak_from_this() and shared_from_this(),
// which work only once a shared_ptr owns the object; in the constructor the first would be empty
// and the second would throw.
std::shared_ptr<QSTSyncCoordinator>
QSTSyncCoordinator::initWithApplicationStore(std::shared_ptr<QSTApplicationStore> store,
                                             platform::prefs::UserDefaults defaults) {
    auto self = std::make_shared<QSTSyncCoordinator>(std::move(store), std::move(defaults));
    self->setUp();
    return self;
}

QSTSyncCoordinator::~QSTSyncCoordinator() {
    // The token stays -1 until the notification is registered, so there is nothing to cancel
    // before that.
    if (fullSyncToken_ >= 0)
        notify_cancel(fullSyncToken_);
    if (service_)
        service_->suspend();
}

void QSTSyncCoordinator::setUp() {
    std::weak_ptr<QSTSyncCoordinator> weak = weak_from_this();
    // The weak pointer keeps the registration from owning the coordinator; a notification that
    // arrives after its end does nothing.
    notify_register_dispatch(QSTFullSyncNotification, &fullSyncToken_, dispatch::globalQueue(),
                             [weak](int) {
                                 if (auto self = weak.lock())
                                     self->_forceFullSync();
                             });
    service_->setDelegate(weak, queue_);
    // A failed resume is only logged; serviceDidPairDevice() tries again when a device is paired.
    if (Error error; !service_->resume(&error))
        qst_workspace_log().error("Could not resume service: %@", error);

    storeChangeSource_ = QSTSyncSignalSource::initWithQueue(queue_);
    storeChangeSource_->setDelegate(weak);
    storeChangeSource_->resume();
    applicationStore_->addObserver(shared_from_this());

    auto policy = std::make_unique<QSTExponentialThrottlingPolicy>();
    policy->setMaximumRetryCount(kMaximumRetryCount);
    // Retries get a source of their own because the throttler clears it when a session begins, and
    // a store change waiting in storeChangeSource_ must survive that.
    retrySource_ = QSTSyncSignalSource::initWithQueue(queue_);
    retrySource_->setDelegate(weak);
    retrySource_->resume();
    throttler_ = QSTSyncThrottler::initWithSyncSignalSource(retrySource_, std::move(policy));
    throttler_->setDelegate(weak);

    // On the sync queue: the service may start a session as soon as it is resumed.
    queue_->sync([this] {
        std::optional<Anchor> persisted = persistedAnchor();
        qst_workspace_log().info("QSTSyncCoordinator initialized with persisted anchor: %@", describe(persisted));
        checkPersistedAnchor(persisted);
        lastSyncAnchor_ = persisted;
    });
}

// Asks for a full sync when a delta cannot start from the saved anchor: there is none, or the log
// no longer reaches back to it. Only the truncation flag is used here; the changes are read again
// when a session starts.
void QSTSyncCoordinator::checkPersistedAnchor(const std::optional<Anchor>& persisted) {
    if (!persisted) {
        qst_workspace_log().notice("No persisted anchor - setting reset flag");
        setNeedsResetSync();
        return;
    }
    const auto& changeLog = applicationStore_->changeLog();
    std::optional<QSTWorkspaceChangeLogResult> result;
    changeLog->performClientWorkWithBlock([&] { result = changeLog->changesSinceAnchor(persisted); });
    if (!result->isTruncated())
        return;
    qst_workspace_log().notice("Resetting because changelog is truncated from persistedAnchor: %@; currentAnchor: %@",
                               persisted->description(), result->anchor().description());
    setNeedsResetSync();
}

// Clears the log before listing the items, so a change recorded between the two steps stays in the
// log even if the list has it too. In the opposite order the clearing could drop a change that the
// list had missed.
QSTWorkspaceChangeLogResult QSTSyncCoordinator::fullSessionContent() {
    const auto& changeLog = applicationStore_->changeLog();
    std::optional<Anchor> logAnchor;
    changeLog->performClientWorkWithBlock([&] {
        changeLog->clearAllChanges();
        logAnchor = changeLog->lastAnchor();
    });
    QSTWorkspaceChangeLogResult result = applicationStore_->allItems();
    // The registry stamp of the full list has sub-sequence 0; when the log ends at that same
    // stamp with a later sub-sequence, the session reaches the log's anchor, or the next delta
    // would find the log starting after it and be declined as truncated.
    const Anchor& stamp = result.anchor();
    // With a list stamp of sequence 7, sub-sequence 0 and a log anchor of 7, sub-sequence 3 under
    // one UUID, the session takes the log's anchor. If the list has moved on to sequence 8, its
    // own stamp stays.
    if (stamp.UUID() == logAnchor->UUID() && stamp.sequenceNumber() == logAnchor->sequenceNumber())
        result.setAnchor(*logAnchor);
    return result;
}

// Gives no value only for a delta whose starting anchor the log no longer covers. The log is then
// emptied in the same block as the check.
std::optional<QSTWorkspaceChangeLogResult> QSTSyncCoordinator::sessionContent(bool reset) {
    if (reset)
        return fullSessionContent();
    const auto& changeLog = applicationStore_->changeLog();
    std::optional<QSTWorkspaceChangeLogResult> result;
    changeLog->performClientWorkWithBlock([&] {
        result = changeLog->changesSinceAnchor(lastSyncAnchor_);
        if (!result->isTruncated())
            return;
        qst_sync_log().notice("Declining delta sync because changelog was truncated. lastSyncAnchor=%@; changelog anchor=%@",
                              describe(lastSyncAnchor_), result->anchor().description());
        changeLog->clearAllChanges();
        result.reset();
    });
    return result;
}

// Accepts one session at a time. A refusal leaves syncSession_ and the suspension levels as they
// were; only an accepted start takes levels that sessionEnded() must give back.
bool QSTSyncCoordinator::startSession(KZService&, const std::shared_ptr<KZSession>& session, Error* error) {
    dispatch::assertOnQueue(queue_);
    qst_sync_log().info("Starting sync session");
    if (!session) {
        qst_sync_log().fault("Started sync session with a nil session");
        return false;
    }
    if (syncSession_) {
        // Declined, and the running session left as it is: a throw here would end the host.
        qst_sync_log().fault("QSDSyncController received startSession with id %@ while already in a session for %@.",
                             session->identifier(), syncSession_->session()->identifier());
        return false;
    }
    std::optional<QSTWorkspaceChangeLogResult> content = sessionContent(session->isResetSync());
    if (!content) {
        platform::setError(error, Error::withDescription(QSTSyncErrorDomain, QSTSyncErrorChangeLogTruncated,
                                                         QSTSyncErrorChangeLogTruncatedDescription));
        // Another delta from the same lastSyncAnchor_ would not be covered by the log either, so a
        // full session is requested.
        setNeedsResetSync();
        return false;
    }
    syncSession_ = QSTSyncSession::initWithSession(session, content->changes(), content->anchor());
    // Changes made while the session runs are still noted in the source and are reported after
    // sessionEnded() resumes it.
    storeChangeSource_->suspend();
    throttler_->syncDidBegin();
    return true;
}

// Only the end of the session held in syncSession_ has an effect. The early returns skip the
// releases at the bottom, which would otherwise free levels that no start had taken or that a
// running session still needs.
void QSTSyncCoordinator::sessionEnded(KZService&, const std::shared_ptr<KZSession>& session,
                                      const std::optional<Error>& error) {
    dispatch::assertOnQueue(queue_);
    if (error)
        qst_sync_log().error("service:sessionEnded:error: %@", *error);
    else
        qst_sync_log().info("service:sessionEnded:error:");
    if (!session) {
        qst_sync_log().fault("service session ended with nil session");
        return;
    }
    if (!syncSession_) {
        qst_sync_log().error("service session %@ ended but we don't have a sync session", session->identifier());
        return;
    }
    if (syncSession_->session() != session) {
        qst_sync_log().fault("service session %@ ended but doesn't match our currnet sync session %@",
                             session->identifier(), syncSession_->session()->identifier());
        return;
    }
    // On success the next delta starts from this session's anchor, and the log drops its entries
    // only after that anchor is stored. On failure the old anchor stays.
    if (!error) {
        const Anchor anchor = syncSession_->anchor();
        lastSyncAnchor_ = anchor;
        persistSyncAnchor(anchor);
        const auto& changeLog = applicationStore_->changeLog();
        changeLog->performClientWorkWithBlock([&] { changeLog->clearChangesUpToAnchor(anchor); });
    } else if (retryPolicyForError(*error)) {
        qst_sync_log().info("Scheduling retry");
        // Comes before syncDidComplete(), so the policy sees the failures before this one: 0 for
        // the first failed session, 1 for the second in a row.
        throttler_->scheduleRetry(true);
    }
    // The platform session holds its delegate; the two would keep each other.
    session->setDelegate(nullptr);
    syncSession_.reset();
    storeChangeSource_->resume();
    throttler_->syncDidComplete(!error);
}

void QSTSyncCoordinator::serviceDidPairDevice(KZService&) {
    qst_workspace_log().notice("serviceDidPairDevice:");
    dispatch::globalQueue()->async([service = service_] {
        if (Error error; !service->resume(&error))
            qst_workspace_log().error("Could not resume service: %@", error);
    });
}

void QSTSyncCoordinator::applicationStoreDidChange(QSTApplicationStore&) {
    storeChangeSource_->setHasChanges();
}

void QSTSyncCoordinator::applicationStoreDidReset(QSTApplicationStore&) {
    storeChangeSource_->setNeedsReset();
}

void QSTSyncCoordinator::syncSignalSourceHasChanges(QSTSyncSignalSource&) {
    service_->setHasChangesAvailable();
}

// Reached from both sources: by a store reset, and by a retry that has come due, since
// sessionEnded() schedules its retries with reset set to true.
void QSTSyncCoordinator::syncSignalSourceNeedsReset(QSTSyncSignalSource&) {
    service_->setNeedsResetSync();
}

void QSTSyncCoordinator::syncThrottler(QSTSyncThrottler&, double timeout) {
    qst_sync_log().debug("Retry scheduled with timeout: %f", timeout);
}

void QSTSyncCoordinator::setNeedsResetSync() {
    service_->setNeedsResetSync();
}

void QSTSyncCoordinator::_forceFullSync() {
    qst_sync_log().notice("Forcing full sync");
    setNeedsResetSync();
}

// Codes count only within their domain: 1004 in KZErrorDomain earns a retry, while 1001 there, or
// 1004 from another domain, does not.
bool QSTSyncCoordinator::retryPolicyForError(const Error& error) {
    if (error.domain() != platform::kz::KZErrorDomain)
        return false;
    return std::find(kRetryableCodes.begin(), kRetryableCodes.end(), error.code()) != kRetryableCodes.end();
}

void QSTSyncCoordinator::persistSyncAnchor(const Anchor& anchor) {
    defaults_.setObject(Value(anchor.UUID().string()), QSTPersistedUUIDKey);
    defaults_.setObject(Value(uint64_t(anchor.sequenceNumber())), QSTPersistedSequenceNumberKey);
    defaults_.synchronize();
}

// Both entries must be present and well formed, otherwise there is no anchor. The sub-sequence is
// not saved, so an anchor stored at sequence 7, sub-sequence 3 comes back as 7, sub-sequence 0.
std::optional<QSTWorkspaceChangeLogAnchor> QSTSyncCoordinator::persistedAnchor() const {
    Value uuidText = defaults_.objectForKey(QSTPersistedUUIDKey);
    Value sequence = defaults_.objectForKey(QSTPersistedSequenceNumberKey);
    if (!sequence.isInteger() || !uuidText.isString())
        return std::nullopt;
    std::optional<platform::Uuid> uuid = platform::Uuid::parse(uuidText.asString());
    if (!uuid)
        return std::nullopt;
    return Anchor(*uuid, sequence.asUInt(), 0);
}

} // namespace appregistry
