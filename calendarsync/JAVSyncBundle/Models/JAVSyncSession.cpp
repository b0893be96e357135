/*
 * Carries calendar changes through one sync session, in either direction. When sending,
 * enqueueChanges() loads the change array into a queue and hands it to the enqueuer in small
 * groups, answering More until the queue is empty. When receiving, applyChanges() routes the batch
 * to the sync controller, reached through the environment, and gives the completion the first save
 * error. A preference, read for each batch and each reset, turns receiving off.
 */
#include "calendarsync/JAVSyncBundle/Models/JAVSyncSession.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"
#include "calendarsync/ZULPerf.h"
#include "platform/prefs/Preferences.h"

using platform::kz::KZChangesState;
using platform::kz::KZChangeType;

JAVSyncSession::JAVSyncSession() : transmissionLogger_(kc_jasmora_logger_create("watch.agendaflow")) {
    JAVDaemonLog().notice("%{public}s:%d %{public}s --mark--", "JAVSyncSession.cpp", __LINE__,
                          "init");
}

JAVSyncSession::~JAVSyncSession() {
    kc_jasmora_logger_destroy(std::move(transmissionLogger_));
}

// A preference that is absent or not a valid boolean counts as not disabled.
bool JAVSyncSession::syncDisabled() {
    bool valid = false;
    bool value = platform::prefs::getAppBooleanValue(kDisableSyncKey, kPreferencesDomain, &valid);
    return valid && value;
}

std::shared_ptr<JAVSyncSessionController> JAVSyncSession::controller() const {
    return environment_ ? environment_->syncController() : nullptr;
}

KZChangesState JAVSyncSession::enqueueChanges(platform::kz::KZSession&, const Enqueuer& enqueue,
                                              platform::Error*) {
    // The array is loaded once and then released, so changeArray() is null from here on. With no
    // array the queue stays empty and the first call answers Done.
    if (isFirst_) {
        isFirst_ = false;
        if (changeArray_)
            changeQueue_.assign(changeArray_->array().begin(), changeArray_->array().end());
        changeArray_.reset();
    }
    for (size_t sent = 0; sent < kChangesPerEnqueue && !changeQueue_.empty(); ++sent) {
        const auto& head = changeQueue_.front();
        if (!head || !enqueue(*head))
            break; // offered first again next time
        changeQueue_.pop_front();
    }
    if (const auto* log = getKCJasmoraOsLogHandle(transmissionLogger_.get()))
        log->info("Sending events");
    // With 23 changes all accepted, three calls send 10, 10 and 3 and answer More, More, Done;
    // with 20, the second call already answers Done.
    if (!changeQueue_.empty())
        return KZChangesState::More;
    JAVDaemonLog().info("Enqueued last change.");
    return KZChangesState::Done;
}

std::optional<platform::Error>
JAVSyncSession::applyEach(JAVSyncSessionController& controller, JAVEventStore& store,
                          const std::vector<std::shared_ptr<platform::kz::KZChange>>& changes) {
    // Baseline for the memory used since the last save. Without a reading there are no saves
    // inside the batch, just the one applyChanges() makes at its end.
    auto chunk = ZULPerf::now();
    if (chunk)
        JAVDaemonLog().info("Chunk perf data: %{public}@ #perf", chunk->description());
    std::optional<platform::Error> failure;
    for (const auto& change : changes) {
        if (!change)
            continue;
        auto before = ZULPerf::now();
        if (change->changeType() == KZChangeType::Delete)
            controller.deleteKZObject(change);
        else
            controller.createOrUpdateKZObject(change);
        if (before)
            if (auto spent = ZULPerf::nowMinusPrevious(*before))
                JAVDaemonLog().info("Memory consumed by change: %lld #perf",
                                    (long long)spent->dmem());
        auto sinceChunk = chunk ? ZULPerf::nowMinusPrevious(*chunk) : std::nullopt;
        // If two changes add 600000 each, the first stays under 1048576 and the second brings the
        // sum to 1200000, which saves and takes a new baseline.
        if (sinceChunk && sinceChunk->dmem() >= kDirtyMemoryPerSave) {
            JAVDaemonLog().info("Dirty memory limit hit, saving.");
            store.saveDatabaseIfNeeded();
            // The first error is kept and the loop goes on, so later changes are still applied
            // although the batch will be reported as failed.
            if (auto error = store.takeSaveError(); error && !failure)
                failure = error;
            chunk = ZULPerf::now();
        }
    }
    return failure;
}

void JAVSyncSession::applyChanges(platform::kz::KZSession&,
                                  const std::vector<std::shared_ptr<platform::kz::KZChange>>& changes,
                                  Completion completion) {
    isFirst_ = false;
    JAVDaemonLog().info("Applying changes");
    std::optional<platform::Error> failure;
    auto target = controller();
    auto store = target ? target->eventStore() : nullptr;
    // Dropped changes leave `failure` empty, so the completion reports success.
    if (syncDisabled()) {
        JAVDaemonLog().info("Sync disabled. Dropping changes on floor.");
    } else if (target && store) {
        // Takes and discards an error left from earlier work, which would otherwise fail this
        // batch.
        store->takeSaveError();
        store->beginUpdates(true);
        failure = applyEach(*target, *store, changes);
        store->endUpdates();
        // Saves what was applied since the last save inside applyEach(), once the update bracket
        // is closed.
        store->saveDatabaseIfNeeded();
        if (auto error = store->takeSaveError(); error && !failure)
            failure = error;
    }
    JAVDaemonLog().info("Calling sync session completion.");
    // A batch that could not be saved fails, so the phone sends it again.
    if (completion)
        completion(!failure, failure);
}

bool JAVSyncSession::resetDataStore(platform::kz::KZSession&, platform::Error*) {
    // Answers true without removing anything, so a disabled device keeps its items and the session
    // sees no error.
    if (syncDisabled()) {
        JAVDaemonLog().info("Sync disabled. Ignoring reset request.");
        return true;
    }
    if (auto target = controller())
        target->removeAllItems();
    return true;
}
