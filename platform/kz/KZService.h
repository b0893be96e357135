#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/hop/HOPService.h"
#include "platform/kz/KZSession.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    // service:willPreferSession:overSession: — a session that arrives while `over` runs: the
    // one to run. Answering `session` ends `over` as having lost the collision; anything else
    // keeps `over` and declines `session`.
    virtual std::shared_ptr<KZSession> willPreferSession(KZService&,
                                                         const std::shared_ptr<KZSession>& session,
                                                         const std::shared_ptr<KZSession>& over) {
        return nullptr;
    }
    virtual void serviceDidPairDevice(KZService&) {}
    virtual void targetDeviceProximityChanged(KZService&, bool inProximity) {}
    // service:encounteredError:context: — a step of the service that failed outside the
    // session's own calls (a request or a step the link did not take); the context names it.
    virtual void encounteredError(KZService&, const Error& error, const Dictionary& context) {}
    // service:willSwitchFromPairingID:toPairingID: and service:didSwitchFromPairingID:toPairingID:
    // around a switch of the active phone (each identifier none when there is none).
    virtual void willSwitchFromPairingID(KZService&, const std::optional<std::string>& from,
                                         const std::optional<std::string>& to) {}
    virtual void didSwitchFromPairingID(KZService&, const std::optional<std::string>& from,
                                        const std::optional<std::string>& to) {}
};

// The watch's end of one companion sync service. The phone starts every session; the watch
// asks it for one (setNeedsResetSync, setHasChangesAvailable). One session runs at a time;
// a start that comes while one runs is offered to the delegate (willPreferSession), and
// declined unless preferred. A session past its full-session time-out ends with 2007.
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
    void didSwitchActivePairedDevice(hop::HOPService&, const hop::HOPDevice& device,
                                     std::function<void()> acknowledgementBlock) override;

private:
    KZService(std::string service, Dictionary options);
    bool send(const Dictionary& message, std::string* identifier = nullptr, Error* error = nullptr);
    bool sendStep(const Dictionary& message);
    void request(bool reset);
    // Steps from the phone, run on the delegate queue. The phone hears a step taken only
    // once it has been handled, and a change only once its delegate saved it.
    void start(const Dictionary& message, const hop::HOPMessageContext& context);
    void acknowledge(const hop::HOPMessageContext& context);
    // A change of a session this process never ran: the one it came in died with an earlier
    // process, so the phone is asked for a new session (once for each). True for such a one.
    bool orphanChange(const std::string& session);
    void remember(const std::string& session);
    // A start while `running` runs: true when the newcomer is to run instead.
    bool prefer(const std::shared_ptr<KZSession>& session, const std::shared_ptr<KZSession>& running);
    void decline(const std::string& session);
    // From the delegate's acceptance on: the full-session time-out, when it has one.
    void armTimeout(const std::shared_ptr<KZSession>& session);
    bool pastTimeout(const std::shared_ptr<KZSession>& session) const;
    void timedOut(const std::shared_ptr<KZSession>& session);
    void reportError(const Error& error, const Dictionary& context);
    void noteActive(const std::vector<hop::HOPDevice>& devices);
    void change(const Dictionary& message, const hop::HOPMessageContext& context);
    void phoneEnded(const Dictionary& message);
    void runSending(const std::shared_ptr<KZSession>& session);
    bool enqueue(const std::shared_ptr<KZSession>& session, const KZChange& change);
    // Ends the current session: its delegate, then the service's, then it is gone.
    // The state follows from the error unless given.
    void end(const std::shared_ptr<KZSession>& session, const std::optional<Error>& error,
             bool tellPhone, std::optional<KZSessionState> state = std::nullopt);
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
    // Steps sent that no one waits for, by identifier: what a failure reports.
    std::map<std::string, Dictionary> unwatched_;
    // The current session's end by its full-session time-out.
    std::optional<Clock::TimePoint> deadline_;
    // The sessions this process ran (the last few) and the unknown ones it asked again for.
    std::vector<std::string> known_;
    std::set<std::string> orphans_;
    // The active phone's pairing, and a switch acknowledged but not yet seen done.
    std::optional<std::string> activePairing_;
    std::optional<std::pair<std::optional<std::string>, std::string>> switching_;
};

} // namespace platform::kz
