#pragma once

#include "appregistry/QSTApplicationStoreObserver.h"
#include "appregistry/QSTWorkspaceChangeLog.h"
#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "platform/foundation/Uuid.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace appregistry {

// Turns the registry's install, uninstall and state-change callbacks into change-log entries
// stamped with the registry's knowledge stamp, and lists every syncable app for a full
// session. The callbacks run on the registry's thread and only post to the change log's
// queue; the sync queue may wait for that queue, never the reverse.
class QSTApplicationStore : public platform::workspace::RNApplicationWorkspaceObserverProtocol,
                            public std::enable_shared_from_this<QSTApplicationStore> {
public:
    using ProxyList = platform::workspace::ProxyList;

    // The process's one store, over the default workspace; made once, on first use.
    static const std::shared_ptr<QSTApplicationStore>& defaultWorkspaceObserver();

    // Reads the knowledge stamp and starts an empty change log at it. The workspace outlives
    // the store.
    explicit QSTApplicationStore(platform::workspace::RNApplicationWorkspace& workspace);
    ~QSTApplicationStore() override;
    QSTApplicationStore(const QSTApplicationStore&) = delete;
    QSTApplicationStore& operator=(const QSTApplicationStore&) = delete;

    // Registers with the workspace; the store must be held by a shared_ptr.
    void startObserving();
    // Held weakly, once each.
    void addObserver(const std::shared_ptr<QSTApplicationStoreObserver>& observer);
    void removeObserver(const std::shared_ptr<QSTApplicationStoreObserver>& observer);

    void applicationsDidInstall(const ProxyList& records) override;
    void applicationsDidUninstall(const ProxyList& records) override;
    void applicationStateDidChange(const ProxyList& records) override;

    // Every syncable installed app, at the current stamp with sub-sequence 0; the change log
    // is left alone.
    QSTWorkspaceChangeLogResult allItems();

    void updateApplications(const ProxyList& records);
    void addUninstalledApplications(const ProxyList& records);
    QSTChangeList wrappersForApplicationProxies(const ProxyList& records);
    std::shared_ptr<QSTPBApplicationWrapper>
    wrapperForApplicationProxy(const platform::workspace::RNApplicationProxy& record);
    bool canSyncApplicationProxy(const platform::workspace::RNApplicationProxy& record) const;
    void updateWorkspaceMetadata();
    void _performWorkspaceUpdateWithBlock(const std::function<void()>& work);
    void
    _enumerateObserversWithBlock(const std::function<void(QSTApplicationStoreObserver&)>& block);

    const std::shared_ptr<QSTWorkspaceChangeLog>& changeLog() const { return changeLog_; }
    void setChangeLog(std::shared_ptr<QSTWorkspaceChangeLog> changeLog) {
        changeLog_ = std::move(changeLog);
    }
    platform::workspace::RNApplicationWorkspace& workspace() const { return workspace_; }
    std::optional<platform::Uuid> rnUUID() const;
    void setRnUUID(std::optional<platform::Uuid> uuid);
    uint64_t rnSequenceNumber() const;
    void setRnSequenceNumber(uint64_t sequenceNumber);

private:
    // Records fetched again by application identifier; those the registry no longer has, or
    // (with `validOnly`) whose state is not valid, are dropped.
    ProxyList freshRecords(const ProxyList& records, bool validOnly);
    void appendStamped(QSTChangeList changes);

    std::shared_ptr<QSTWorkspaceChangeLog> changeLog_;
    platform::workspace::RNApplicationWorkspace& workspace_;
    // Written by the registry's callback thread and by allItems() on the sync queue.
    mutable std::mutex stampLock_;
    std::optional<platform::Uuid> rnUUID_;
    uint64_t rnSequenceNumber_ = 0;
    std::mutex observersLock_;
    std::vector<std::weak_ptr<QSTApplicationStoreObserver>> observers_;
    // Every principal object asks; the registry is observed once.
    std::atomic<bool> observing_ = false;
};

} // namespace appregistry
