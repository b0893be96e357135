/*
 * Feeds one accepted session from a queue built at its start, in one direction only.
 * initWithSession() fills the queue and configures the platform session, which then pulls objects
 * through enqueueChanges() until the queue is empty. Incoming changes and reset requests are
 * turned down, and the end of the session is only logged here, since the coordinator does the
 * follow-up work.
 */
#include "appregistry/QSTSyncSession.h"

#include "appregistry/QSTKZStoreSerializer.h"
#include "appregistry/QSTLog.h"
#include "appregistry/QSTSyncConstants.h"
#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"
#include "platform/hop/HOPConstants.h"

namespace appregistry {

using platform::Dictionary;
using platform::Error;
using platform::kz::KZChangesState;
using platform::kz::KZSession;

static std::shared_ptr<QSTPBWorkspaceMetadata> metadataOf(const QSTWorkspaceChangeLogAnchor& anchor) {
    auto metadata = std::make_shared<QSTPBWorkspaceMetadata>();
    metadata->setUUID(anchor.UUID().string());
    metadata->setSequenceNumber(uint32_t(anchor.sequenceNumber()));
    return metadata;
}

QSTSyncSession::QSTSyncSession(std::shared_ptr<KZSession> session, const std::optional<QSTChangeList>& changes,
                               QSTWorkspaceChangeLogAnchor anchor)
    : session_(std::move(session)), anchor_(std::move(anchor)) {
    // Without changes the queue holds the metadata alone, so even an empty delta tells the phone
    // which anchor it has reached.
    if (changes)
        changeQueue_.assign(changes->begin(), changes->end());
    changeQueue_.push_back(metadataOf(anchor_));
}

std::shared_ptr<QSTSyncSession> QSTSyncSession::initWithSession(std::shared_ptr<KZSession> session,
                                                                const std::optional<QSTChangeList>& changes,
                                                                QSTWorkspaceChangeLogAnchor anchor) {
    auto self = std::make_shared<QSTSyncSession>(std::move(session), changes, std::move(anchor));
    // Read from the member, because the parameter has been moved from.
    const auto& a = self->anchor_;
    // The count includes the closing metadata object: three changes are announced as 4.
    Dictionary metadata{{QSTSyncContextUUIDStringKey, a.UUID().string()},
                        {QSTSyncContextSequenceNumberKey, uint64_t(a.sequenceNumber())},
                        {QSTSyncContextChangeCountKey, uint64_t(self->changeQueue_.size())}};
    self->session_->setOptions(Dictionary{{platform::hop::HOPSendMessageOptionBypassTandraKey, true}});
    self->session_->setSessionMetadata(std::move(metadata));
    self->session_->setSerializer(std::make_shared<QSTKZStoreSerializer>());
    // From here the session and its delegate refer to each other until the coordinator clears the
    // delegate at the end.
    self->session_->setDelegate(self);
    return self;
}

// An object leaves the queue only once it has been accepted. If the third of four is refused, two
// are gone, the refused one stays at the front for the next call, and the result is More.
KZChangesState QSTSyncSession::enqueueChanges(KZSession&, const Enqueuer& enqueue, Error*) {
    while (!changeQueue_.empty()) {
        if (!enqueue(*changeQueue_.front()))
            break;
        changeQueue_.pop_front();
    }
    return changeQueue_.empty() ? KZChangesState::Done : KZChangesState::More;
}

void QSTSyncSession::applyChanges(KZSession&, const std::vector<std::shared_ptr<platform::kz::KZChange>>&,
                                  Completion completion) {
    // The watch is the master store: nothing from the phone is applied.
    completion(false, std::nullopt);
}

// Returning false turns the request down; the store on this side is left untouched.
bool QSTSyncSession::resetDataStore(KZSession&, Error*) {
    return false;
}

void QSTSyncSession::didEndWithError(KZSession&, const std::optional<Error>& error) {
    if (error)
        qst_sync_log().error("syncSession:didEndWithError: %@", *error);
    else
        qst_sync_log().info("syncSession:didEndWithError: no error");
}

} // namespace appregistry
