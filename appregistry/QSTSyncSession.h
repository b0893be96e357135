#pragma once

#include "appregistry/QSTWorkspaceChangeLogAnchor.h"
#include "appregistry/QSTWorkspaceChangeLogEntry.h"
#include "platform/kz/KZSession.h"

#include <deque>
#include <memory>
#include <optional>

namespace appregistry {

// One accepted session: the objects still to send, always ending with the workspace
// metadata of the anchor the session reaches. The queue is touched only by the platform
// session's delegate calls.
class QSTSyncSession : public platform::kz::KZSessionDelegate,
                       public std::enable_shared_from_this<QSTSyncSession> {
public:
    // Prepares the platform session (options, metadata, serializer) and becomes its delegate.
    static std::shared_ptr<QSTSyncSession>
    initWithSession(std::shared_ptr<platform::kz::KZSession> session,
                    const std::optional<QSTChangeList>& changes, QSTWorkspaceChangeLogAnchor anchor);

    platform::kz::KZChangesState enqueueChanges(platform::kz::KZSession&, const Enqueuer& enqueue,
                                                platform::Error* error) override;
    void applyChanges(platform::kz::KZSession&,
                      const std::vector<std::shared_ptr<platform::kz::KZChange>>& changes,
                      Completion completion) override;
    bool resetDataStore(platform::kz::KZSession&, platform::Error* error) override;
    void didEndWithError(platform::kz::KZSession&, const std::optional<platform::Error>& error) override;

    const std::shared_ptr<platform::kz::KZSession>& session() const { return session_; }
    const QSTWorkspaceChangeLogAnchor& anchor() const { return anchor_; }
    const std::deque<std::shared_ptr<platform::kz::KZChange>>& changeQueue() const { return changeQueue_; }

    QSTSyncSession(std::shared_ptr<platform::kz::KZSession> session, const std::optional<QSTChangeList>& changes,
                   QSTWorkspaceChangeLogAnchor anchor);

private:
    std::shared_ptr<platform::kz::KZSession> session_;
    QSTWorkspaceChangeLogAnchor anchor_;
    std::deque<std::shared_ptr<platform::kz::KZChange>> changeQueue_;
};

} // namespace appregistry
