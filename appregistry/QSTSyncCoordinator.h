#pragma once

#include "appregistry/QSTApplicationStore.h"
#include "appregistry/QSTApplicationStoreObserver.h"
#include "appregistry/QSTSyncSession.h"
#include "appregistry/QSTSyncSignalSource.h"
#include "appregistry/QSTSyncThrottler.h"
#include "appregistry/QSTWorkspaceChangeLogAnchor.h"
#include "platform/dispatch/Queue.h"
#include "platform/kz/KZService.h"
#include "platform/prefs/UserDefaults.h"

#include <memory>
#include <optional>

namespace appregistry {

// Owns the companion sync service the watch is the master store of: decides for each
// session the phone starts whether it may be a delta or must be full, hands it its change
// queue, keeps the anchor of each successful session in the host's user defaults, and turns
// failures into throttled retries. syncSession and lastSyncAnchor live on queue(); the sync
// queue may wait for the change log's queue and the throttler's, never the reverse.
class QSTSyncCoordinator : public platform::kz::KZServiceDelegate,
                           public QSTApplicationStoreObserver,
                           public QSTSyncSignalSourceDelegate,
                           public QSTSyncThrottlerDelegate,
                           public std::enable_shared_from_this<QSTSyncCoordinator> {
public:
    using Anchor = QSTWorkspaceChangeLogAnchor;

    static std::shared_ptr<QSTSyncCoordinator>
    initWithApplicationStore(std::shared_ptr<QSTApplicationStore> store,
                             platform::prefs::UserDefaults defaults = platform::prefs::UserDefaults::standardUserDefaults());
    ~QSTSyncCoordinator() override;
    QSTSyncCoordinator(const QSTSyncCoordinator&) = delete;
    QSTSyncCoordinator& operator=(const QSTSyncCoordinator&) = delete;

    bool startSession(platform::kz::KZService&, const std::shared_ptr<platform::kz::KZSession>& session,
                      platform::Error* error) override;
    void sessionEnded(platform::kz::KZService&, const std::shared_ptr<platform::kz::KZSession>& session,
                      const std::optional<platform::Error>& error) override;
    void serviceDidPairDevice(platform::kz::KZService&) override;

    void applicationStoreDidChange(QSTApplicationStore&) override;
    void applicationStoreDidReset(QSTApplicationStore&) override;
    void syncSignalSourceHasChanges(QSTSyncSignalSource&) override;
    void syncSignalSourceNeedsReset(QSTSyncSignalSource&) override;
    void syncThrottler(QSTSyncThrottler&, double timeout) override;

    void setNeedsResetSync();
    void _forceFullSync();
    static bool retryPolicyForError(const platform::Error& error);
    void persistSyncAnchor(const Anchor& anchor);
    std::optional<Anchor> persistedAnchor() const;

    const std::shared_ptr<platform::kz::KZService>& service() const { return service_; }
    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    // On queue().
    const std::shared_ptr<QSTSyncSession>& syncSession() const { return syncSession_; }
    void setSyncSession(std::shared_ptr<QSTSyncSession> session) { syncSession_ = std::move(session); }
    const std::shared_ptr<QSTApplicationStore>& applicationStore() const { return applicationStore_; }
    const std::optional<Anchor>& lastSyncAnchor() const { return lastSyncAnchor_; }
    void setLastSyncAnchor(std::optional<Anchor> anchor) { lastSyncAnchor_ = std::move(anchor); }
    const std::shared_ptr<QSTSyncThrottler>& throttler() const { return throttler_; }
    const std::shared_ptr<QSTSyncSignalSource>& storeChangeSource() const { return storeChangeSource_; }

    QSTSyncCoordinator(std::shared_ptr<QSTApplicationStore> store, platform::prefs::UserDefaults defaults);

private:
    void setUp();
    void checkPersistedAnchor(const std::optional<Anchor>& persisted);
    // The changes and anchor of an accepted session; none when a delta must be declined.
    std::optional<QSTWorkspaceChangeLogResult> sessionContent(bool reset);
    QSTWorkspaceChangeLogResult fullSessionContent();

    std::shared_ptr<platform::kz::KZService> service_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<QSTSyncSession> syncSession_;
    std::shared_ptr<QSTApplicationStore> applicationStore_;
    std::optional<Anchor> lastSyncAnchor_;
    std::shared_ptr<QSTSyncThrottler> throttler_;
    std::shared_ptr<QSTSyncSignalSource> storeChangeSource_;
    std::shared_ptr<QSTSyncSignalSource> retrySource_;
    platform::prefs::UserDefaults defaults_;
    int fullSyncToken_ = -1;
};

} // namespace appregistry
