#include "appregistry/QSTApplicationStore.h"

#include "appregistry/QSTLog.h"
#include "appregistry/QSTPBApplicationWrapperForRNApplicationProxy.h"
#include "platform/kz/KZDeletedObject.h"
#include "platform/workspace/RNKeys.h"

namespace appregistry {

namespace ws = platform::workspace;
using platform::Array;
using platform::Value;
using ws::RNApplicationProxy;

struct KnowledgeStamp {
    std::optional<platform::Uuid> uuid;
    uint64_t sequenceNumber = 0;
};

static KnowledgeStamp readStamp(ws::RNApplicationWorkspace& workspace) {
    platform::Uuid uuid;
    uint64_t sequenceNumber = 0;
    if (!workspace.getKnowledgeUUID(&uuid, &sequenceNumber))
        return {};
    return {uuid, sequenceNumber};
}

static Value identifiersOf(const QSTChangeList& changes) {
    Array ids;
    for (const auto& change : changes)
        ids.push_back(Value(change->syncId()));
    return Value(std::move(ids));
}

const std::shared_ptr<QSTApplicationStore>& QSTApplicationStore::defaultWorkspaceObserver() {
    static const auto* store = new std::shared_ptr<QSTApplicationStore>(
        std::make_shared<QSTApplicationStore>(ws::RNApplicationWorkspace::defaultWorkspace()));
    return *store;
}

QSTApplicationStore::QSTApplicationStore(ws::RNApplicationWorkspace& workspace)
    : workspace_(workspace) {
    const KnowledgeStamp stamp = readStamp(workspace_);
    rnUUID_ = stamp.uuid;
    rnSequenceNumber_ = stamp.sequenceNumber;
    changeLog_ = std::make_shared<QSTWorkspaceChangeLog>(
        QSTWorkspaceChangeLogAnchor(stamp.uuid.value_or(platform::Uuid()), stamp.sequenceNumber));
    qst_workspace_log().info(
        "Initializing QSTApplicationStore - Runbook sequence number: %@ UUID: %{uuid_t}.16P",
        stamp.sequenceNumber, stamp.uuid);
}

QSTApplicationStore::~QSTApplicationStore() {
    // Our entry in the workspace's list expired with us; this drops it, and stops observing
    // the registry when it was the last.
    if (observing_)
        workspace_.removeObserver(nullptr);
}

void QSTApplicationStore::startObserving() {
    if (observing_.exchange(true))
        return;
    qst_workspace_log().debug("Starting observing RNApplicationWorkspace");
    workspace_.addObserver(shared_from_this());
}

void QSTApplicationStore::addObserver(
    const std::shared_ptr<QSTApplicationStoreObserver>& observer) {
    std::lock_guard guard(observersLock_);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers_)
        if (weak.lock() == observer)
            return;
    observers_.push_back(observer);
}

void QSTApplicationStore::removeObserver(
    const std::shared_ptr<QSTApplicationStoreObserver>& observer) {
    std::lock_guard guard(observersLock_);
    std::erase_if(observers_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == observer;
    });
}

void QSTApplicationStore::_enumerateObserversWithBlock(
    const std::function<void(QSTApplicationStoreObserver&)>& block) {
    std::vector<std::shared_ptr<QSTApplicationStoreObserver>> snapshot;
    {
        std::lock_guard guard(observersLock_);
        for (const auto& weak : observers_)
            if (auto held = weak.lock())
                snapshot.push_back(std::move(held));
    }
    for (const auto& observer : snapshot)
        block(*observer);
}

void QSTApplicationStore::updateWorkspaceMetadata() {
    const KnowledgeStamp stamp = readStamp(workspace_);
    {
        std::lock_guard guard(stampLock_);
        rnUUID_ = stamp.uuid;
        rnSequenceNumber_ = stamp.sequenceNumber;
    }
    qst_workspace_log().info("Updated knowledge UUID %{uuid_t}.16P and sequenceNumber %@",
                             stamp.uuid, stamp.sequenceNumber);
}

void QSTApplicationStore::_performWorkspaceUpdateWithBlock(const std::function<void()>& work) {
    const std::optional<platform::Uuid> before = rnUUID();
    updateWorkspaceMetadata();
    work();
    const std::optional<platform::Uuid> after = rnUUID();
    const bool replaced = !before || before != after;
    _enumerateObserversWithBlock([&](QSTApplicationStoreObserver& observer) {
        if (replaced)
            observer.applicationStoreDidReset(*this);
        else
            observer.applicationStoreDidChange(*this);
    });
}

QSTApplicationStore::ProxyList QSTApplicationStore::freshRecords(const ProxyList& records,
                                                                 bool validOnly) {
    ProxyList fresh;
    for (const auto& record : records) {
        const std::optional<std::string> id =
            record ? record->applicationIdentifier() : std::nullopt;
        if (!id)
            continue;
        auto again = workspace_.applicationProxyForIdentifier(*id);
        if (again && (!validOnly || again->appState().isValid))
            fresh.push_back(std::move(again));
    }
    return fresh;
}

void QSTApplicationStore::applicationsDidInstall(const ProxyList& records) {
    _performWorkspaceUpdateWithBlock([&] { updateApplications(freshRecords(records, false)); });
}

void QSTApplicationStore::applicationStateDidChange(const ProxyList& records) {
    _performWorkspaceUpdateWithBlock([&] { updateApplications(freshRecords(records, true)); });
}

void QSTApplicationStore::applicationsDidUninstall(const ProxyList& records) {
    _performWorkspaceUpdateWithBlock([&] { addUninstalledApplications(records); });
}

void QSTApplicationStore::appendStamped(QSTChangeList changes) {
    std::optional<platform::Uuid> uuid;
    uint64_t sequenceNumber = 0;
    {
        std::lock_guard guard(stampLock_);
        uuid = rnUUID_;
        sequenceNumber = rnSequenceNumber_;
    }
    changeLog_->addChanges(std::move(changes), uuid.value_or(platform::Uuid()), sequenceNumber);
}

void QSTApplicationStore::updateApplications(const ProxyList& records) {
    QSTChangeList wrappers = wrappersForApplicationProxies(records);
    qst_workspace_log().info("Syncing applications with identifiers: %@", identifiersOf(wrappers));
    appendStamped(std::move(wrappers));
}

void QSTApplicationStore::addUninstalledApplications(const ProxyList& records) {
    QSTChangeList deleted;
    for (const auto& record : records) {
        const std::string id = record ? record->bundleIdentifier().value_or("") : std::string();
        qst_workspace_log().notice("Deleting application %@", id);
        deleted.push_back(std::make_shared<platform::kz::KZDeletedObject>(id));
    }
    appendStamped(std::move(deleted));
}

bool QSTApplicationStore::canSyncApplicationProxy(const RNApplicationProxy& record) const {
    return record.bundleType() != std::optional<std::string>(ws::RNInternalApplicationType);
}

std::shared_ptr<QSTPBApplicationWrapper>
QSTApplicationStore::wrapperForApplicationProxy(const RNApplicationProxy& record) {
    return QSTPBApplicationWrapperForRNApplicationProxy(record);
}

QSTChangeList QSTApplicationStore::wrappersForApplicationProxies(const ProxyList& records) {
    QSTChangeList wrappers;
    for (const auto& record : records) {
        if (!record)
            continue;
        const std::string id = record->bundleIdentifier().value_or("");
        if (!canSyncApplicationProxy(*record)) {
            qst_workspace_log().debug("Excluding application %@ from syncing", id);
            continue;
        }
        auto wrapper = wrapperForApplicationProxy(*record);
        if (!wrapper) {
            qst_workspace_log().error("Got nil application wrapper for %@", id);
            continue;
        }
        wrappers.push_back(std::move(wrapper));
    }
    return wrappers;
}

QSTWorkspaceChangeLogResult QSTApplicationStore::allItems() {
    updateWorkspaceMetadata();
    QSTChangeList wrappers = wrappersForApplicationProxies(workspace_.allInstalledApplications());
    qst_workspace_log().notice("Syncing all objects");
    qst_workspace_log().info("%@", identifiersOf(wrappers));
    std::lock_guard guard(stampLock_);
    return QSTWorkspaceChangeLogResult(
        std::move(wrappers),
        QSTWorkspaceChangeLogAnchor(rnUUID_.value_or(platform::Uuid()), rnSequenceNumber_), false);
}

std::optional<platform::Uuid> QSTApplicationStore::rnUUID() const {
    std::lock_guard guard(stampLock_);
    return rnUUID_;
}

void QSTApplicationStore::setRnUUID(std::optional<platform::Uuid> uuid) {
    std::lock_guard guard(stampLock_);
    rnUUID_ = uuid;
}

uint64_t QSTApplicationStore::rnSequenceNumber() const {
    std::lock_guard guard(stampLock_);
    return rnSequenceNumber_;
}

void QSTApplicationStore::setRnSequenceNumber(uint64_t sequenceNumber) {
    std::lock_guard guard(stampLock_);
    rnSequenceNumber_ = sequenceNumber;
}

} // namespace appregistry
