#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/kz/KZChange.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::kz {

class KZSession;

// Called one at a time, on the service's delegate queue.
class KZSessionDelegate {
public:
    using Enqueuer = std::function<bool(const KZChange&)>;
    using Completion = std::function<void(bool success, const std::optional<Error>& error)>;
    virtual ~KZSessionDelegate() = default;
    // syncSession:enqueueChanges:error: — the enqueuer answers whether the phone took it.
    virtual KZChangesState enqueueChanges(KZSession&, const Enqueuer& enqueue, Error* error) = 0;
    // syncSession:applyChanges:completion: — run the completion once.
    virtual void applyChanges(KZSession&, const std::vector<std::shared_ptr<KZChange>>& changes,
                              Completion completion) = 0;
    // syncSession:resetDataStoreWithError:
    virtual bool resetDataStore(KZSession&, Error* error) = 0;
    // syncSession:didEndWithError:
    virtual void didEndWithError(KZSession&, const std::optional<Error>& error) {}
};

// One session between the watch and the phone. The service drives it; the delegate and
// serializer are the caller's.
class KZSession {
public:
    KZSession(std::string identifier, bool isSending, bool isResetSync)
        : identifier_(std::move(identifier)), isSending_(isSending), isResetSync_(isResetSync) {}

    const std::string& identifier() const { return identifier_; }
    // The value of a key; only "identifier" has one.
    Value valueForKey(const std::string& key) const;
    bool isSending() const { return isSending_; }
    bool isResetSync() const { return isResetSync_; }
    KZSessionState state() const;

    void setDelegate(std::shared_ptr<KZSessionDelegate> delegate);
    void setSerializer(std::shared_ptr<KZChangeSerializer> serializer);
    void setTargetQueue(std::shared_ptr<dispatch::Queue> queue);
    void setSessionMetadata(Dictionary metadata);
    void setOptions(Dictionary options);
    void setFullSessionTimeout(double seconds);
    double fullSessionTimeout() const;
    void setPerMessageTimeout(double seconds);
    void setCanRestart(bool value);
    void setCanRollback(bool value);

    std::shared_ptr<KZSessionDelegate> delegate() const;
    std::shared_ptr<KZChangeSerializer> serializer() const;
    Dictionary sessionMetadata() const;
    double perMessageTimeout() const;
    void setState(KZSessionState state);

private:
    const std::string identifier_;
    const bool isSending_;
    const bool isResetSync_;
    mutable std::mutex mutex_;
    KZSessionState state_ = KZSessionState::Running;
    std::shared_ptr<KZSessionDelegate> delegate_;
    std::shared_ptr<KZChangeSerializer> serializer_;
    std::shared_ptr<dispatch::Queue> targetQueue_;
    Dictionary metadata_;
    Dictionary options_;
    double fullSessionTimeout_ = 0;
    double perMessageTimeout_ = 60;
    bool canRestart_ = false;
    bool canRollback_ = false;
};

} // namespace platform::kz
