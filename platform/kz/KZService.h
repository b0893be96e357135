#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/hop/HOPService.h"
#include "platform/kz/KZSession.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::kz {

class KZService;

// Called one at a time on the queue given with setDelegate, in the same order as the
// session's own delegate calls.
class KZServiceDelegate {
public:
    virtual ~KZServiceDelegate() = default;
    // service:startSession:error: — false declines (the error may stay empty).
    virtual bool startSession(KZService&, const std::shared_ptr<KZSession>& session,
                              Error* error) = 0;
    // service:sessionEnded:error: — currentSession is still this session here.
    virtual void sessionEnded(KZService&, const std::shared_ptr<KZSession>& session,
                              const std::optional<Error>& error) {}
    virtual void serviceDidPairDevice(KZService&) {}
    virtual void targetDeviceProximityChanged(KZService&, bool inProximity) {}
};

// The watch's end of one companion sync service. The phone starts every session; the watch
// asks it for one (setNeedsResetSync, setHasChangesAvailable). One session runs at a time;
// a start that comes while one runs is declined.
class KZService : public hop::HOPServiceDelegate, public std::enable_shared_from_this<KZService> {
public:
    static std::shared_ptr<KZService> initWithService(const std::string& service, int64_t priority,
                                                      bool asMasterStore,
                                                      const Dictionary& options = {});
    ~KZService() override;

    void setOptions(const Dictionary& sendOptions);
    void setEngineType(int64_t type);
    void setDelegate(std::weak_ptr<KZServiceDelegate> delegate,
                     std::shared_ptr<dispatch::Queue> queue);
    // Opens the service through hopd; false with the error when it cannot.
    bool resume(Error* error);
    void suspend();

    void setNeedsResetSync();
    void setHasChangesAvailable();
    std::shared_ptr<KZSession> currentSession() const;
    bool targetIsInProximity() const;

    // From the HOPService, on its queue.
    void incomingMessage(hop::HOPService&, const std::string& account, const Dictionary& message,
                         const std::string& fromID, const hop::HOPMessageContext& context) override;
    void didSendWithSuccess(hop::HOPService&, const std::string& account,
                            const std::string& identifier, bool success,
                            const std::optional<Error>& error) override;
    void connectedDevicesChanged(hop::HOPService&,
                                 const std::vector<hop::HOPDevice>& devices) override;
    void devicesChanged(hop::HOPService&, const std::vector<hop::HOPDevice>& devices) override;

private:
    KZService(std::string service, Dictionary options);
    bool send(const Dictionary& message, std::string* identifier = nullptr, Error* error = nullptr);
    void request(bool reset);
    // Steps from the phone, run on the delegate queue.
    void start(const Dictionary& message);
    void change(const Dictionary& message);
    void phoneEnded(const Dictionary& message);
    void runSending(const std::shared_ptr<KZSession>& session);
    bool enqueue(const std::shared_ptr<KZSession>& session, const KZChange& change);
    // Ends the current session: its delegate, then the service's, then it is gone.
    void end(const std::shared_ptr<KZSession>& session, const std::optional<Error>& error,
             bool tellPhone);
    std::shared_ptr<KZSession> current(const Dictionary& message) const;
    std::shared_ptr<KZServiceDelegate> delegate() const;

    const std::string service_;
    const Dictionary options_;
    mutable std::mutex mutex_;
    std::condition_variable sent_;
    Dictionary sendOptions_;
    std::shared_ptr<hop::HOPService> hop_;
    std::shared_ptr<dispatch::Queue> hopQueue_;
    std::weak_ptr<KZServiceDelegate> delegate_;
    std::shared_ptr<dispatch::Queue> queue_;
    std::shared_ptr<KZSession> session_;
    bool suspended_ = true;
    bool inProximity_ = false;
    size_t pairedCount_ = 0;
    // Send results the enqueuer waits for: identifier → (ok, code).
    std::map<std::string, std::pair<bool, std::optional<Error>>> results_;
};

} // namespace platform::kz
