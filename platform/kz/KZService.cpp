#include "platform/kz/KZService.h"

#include "platform/dispatch/Clock.h"
#include "platform/hop/HOPConstants.h"
#include "platform/log/Logger.h"

#include <atomic>
#include <chrono>

namespace platform::kz {

static const log::Logger& kzLog() {
    static const auto* logger = new log::Logger("com.velbin.kz", "service");
    return *logger;
}

static std::string stepOf(const Dictionary& message) {
    return getOr<std::string>(message, kKZStepKey, {});
}

static std::string sessionOf(const Dictionary& message) {
    return getOr<std::string>(message, "session", {});
}

// The error a phone's end carries: none when finished.
static std::optional<Error> endError(const Dictionary& message) {
    std::string state = getOr<std::string>(message, "state", std::string("failed"));
    if (state == "finished")
        return std::nullopt;
    if (state == "cancelled")
        return Error(KZErrorDomain, KZErrorUserCancelled);
    return Error(getOr<std::string>(message, "domain", std::string(KZErrorDomain)),
                 getOr<int64_t>(message, "code", KZErrorRefused));
}

static Dictionary endMessage(const std::string& session, const std::optional<Error>& error) {
    Dictionary m{{kKZStepKey, kKZStepEnd}, {"session", session}, {"state", "finished"}};
    if (error) {
        m["state"] = error->domain() == KZErrorDomain && error->code() == KZErrorUserCancelled
                         ? "cancelled"
                         : "failed";
        m["domain"] = error->domain();
        m["code"] = error->code();
    }
    return m;
}

std::shared_ptr<KZService> KZService::initWithService(const std::string& service, int64_t,
                                                      bool, const Dictionary& options) {
    return std::shared_ptr<KZService>(new KZService(service, options));
}

KZService::KZService(std::string service, Dictionary options)
    : service_(std::move(service)), options_(std::move(options)),
      hopQueue_(dispatch::Queue::serial("com.velbin.kz.link")) {}

KZService::~KZService() = default;

void KZService::setOptions(const Dictionary& sendOptions) {
    std::lock_guard lock(mutex_);
    sendOptions_ = sendOptions;
}

void KZService::setEngineType(int64_t) {}

void KZService::setDelegate(std::weak_ptr<KZServiceDelegate> delegate,
                            std::shared_ptr<dispatch::Queue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = queue ? std::move(queue) : dispatch::Queue::serial("com.velbin.kz.delegate");
}

bool KZService::resume(Error* error) {
    std::lock_guard lock(mutex_);
    if (!queue_)
        queue_ = dispatch::Queue::serial("com.velbin.kz.delegate");
    if (!hop_) {
        hop_ = hop::HOPService::initWithService(service_);
        if (!hop_) {
            setError(error, Error::withDescription(hop::HOPErrorDomain, 1,
                                                   "the sync service cannot be opened"));
            return false;
        }
        hop_->addDelegate(weak_from_this(), hopQueue_);
    }
    suspended_ = false;
    return true;
}

void KZService::suspend() {
    std::lock_guard lock(mutex_);
    suspended_ = true;
}

bool KZService::send(const Dictionary& message, std::string* identifier, Error* error) {
    std::shared_ptr<hop::HOPService> hop;
    Dictionary options;
    {
        std::lock_guard lock(mutex_);
        hop = hop_;
        options = sendOptions_;
    }
    std::string id;
    Error e;
    if (!hop || !hop->sendMessage(message, {hop::HOPDefaultPairedDevice}, hop::kHOPPriorityHigh,
                                  options, &id, &e)) {
        kzLog().error("a sync step could not be sent: %{public}@", e.description());
        setError(error, e);
        return false;
    }
    if (identifier)
        *identifier = id;
    return true;
}

// Never calls back here: the phone answers with a start, later.
void KZService::request(bool reset) {
    auto self = shared_from_this();
    hopQueue_->async([self, reset] {
        self->send(Dictionary{{kKZStepKey, kKZStepRequest}, {"reset", reset}});
    });
}

void KZService::setNeedsResetSync() { request(true); }
void KZService::setHasChangesAvailable() { request(false); }

std::shared_ptr<KZSession> KZService::currentSession() const {
    std::lock_guard lock(mutex_);
    return session_;
}

bool KZService::targetIsInProximity() const {
    std::lock_guard lock(mutex_);
    return inProximity_;
}

std::shared_ptr<KZServiceDelegate> KZService::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

std::shared_ptr<KZSession> KZService::current(const Dictionary& message) const {
    std::lock_guard lock(mutex_);
    if (session_ && session_->identifier() == sessionOf(message))
        return session_;
    return nullptr;
}

void KZService::incomingMessage(hop::HOPService&, const std::string&, const Dictionary& message,
                                const std::string&, const hop::HOPMessageContext&) {
    const std::string step = stepOf(message);
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        if (suspended_)
            return;
        queue = queue_;
    }
    auto self = shared_from_this();
    if (step == kKZStepStart)
        return queue->async([self, message] { self->start(message); });
    if (step == kKZStepChange)
        return queue->async([self, message] { self->change(message); });
    if (step == kKZStepEnd)
        return queue->async([self, message] { self->phoneEnded(message); });
    kzLog().error("a sync message of an unknown step %{public}s was dropped", step);
}

void KZService::didSendWithSuccess(hop::HOPService&, const std::string&,
                                   const std::string& identifier, bool success,
                                   const std::optional<Error>& error) {
    std::lock_guard lock(mutex_);
    results_[identifier] = {success, error};
    sent_.notify_all();
}

void KZService::connectedDevicesChanged(hop::HOPService&,
                                        const std::vector<hop::HOPDevice>& devices) {
    bool near = false;
    for (const auto& d : devices)
        near = near || (d.isActive && d.isConnected);
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        if (near == inProximity_)
            return;
        inProximity_ = near;
        queue = queue_;
    }
    auto self = shared_from_this();
    queue->async([self, near] {
        if (auto d = self->delegate())
            d->targetDeviceProximityChanged(*self, near);
    });
}

void KZService::devicesChanged(hop::HOPService&, const std::vector<hop::HOPDevice>& devices) {
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        bool paired = devices.size() > pairedCount_;
        pairedCount_ = devices.size();
        if (!paired)
            return;
        queue = queue_;
    }
    auto self = shared_from_this();
    queue->async([self] {
        if (auto d = self->delegate())
            d->serviceDidPairDevice(*self);
    });
}

void KZService::start(const Dictionary& message) {
    const std::string id = sessionOf(message);
    auto d = delegate();
    bool busy = currentSession() != nullptr;
    if (id.empty() || !d || busy) {
        kzLog().notice("a sync session %{public}s was declined (busy: %d)", id, busy);
        send(Dictionary{{kKZStepKey, kKZStepDecline}, {"session", id}});
        return;
    }
    auto session = std::make_shared<KZSession>(id, getOr<bool>(message, "watchSends", false),
                                               getOr<bool>(message, "reset", false));
    {
        std::lock_guard lock(mutex_);
        session_ = session;
    }
    Error error;
    if (!d->startSession(*this, session, &error)) {
        {
            std::lock_guard lock(mutex_);
            session_.reset();
        }
        send(Dictionary{{kKZStepKey, kKZStepDecline}, {"session", id}});
        return;
    }
    if (session->isSending())
        return runSending(session);
    auto sd = session->delegate();
    if (!session->isResetSync() || !sd)
        return;
    Error resetError;
    if (!sd->resetDataStore(*session, &resetError))
        end(session, resetError, true);
}

void KZService::runSending(const std::shared_ptr<KZSession>& session) {
    auto sd = session->delegate();
    if (!sd)
        return end(session, Error(KZErrorDomain, KZErrorRefused), true);
    auto self = shared_from_this();
    KZSessionDelegate::Enqueuer enqueuer = [self, session](const KZChange& c) {
        return self->enqueue(session, c);
    };
    for (;;) {
        Error error;
        KZChangesState state = sd->enqueueChanges(*session, enqueuer, &error);
        if (state == KZChangesState::Done)
            break;
        if (state == KZChangesState::Failed)
            return end(session, error, true);
        if (currentSession() != session)
            return;
    }
    send(Dictionary{{kKZStepKey, kKZStepDone}, {"session", session->identifier()}});
}

// Sends the change and waits for the phone to take or refuse it.
bool KZService::enqueue(const std::shared_ptr<KZSession>& session, const KZChange& change) {
    auto serializer = session->serializer();
    Data data = serializer ? serializer->dataFromChange(change) : Data();
    Dictionary message{{kKZStepKey, kKZStepChange},
                       {"session", session->identifier()},
                       {"type", int64_t(change.changeType())},
                       {"objectIdentifier", change.objectIdentifier()},
                       {"data", data}};
    std::string id;
    if (!send(message, &id))
        return false;
    auto wait = Clock::scaled(std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(session->perMessageTimeout())));
    std::unique_lock lock(mutex_);
    if (!sent_.wait_for(lock, wait, [&] { return results_.count(id) > 0; }))
        return false;
    bool ok = results_[id].first;
    results_.erase(id);
    return ok;
}

void KZService::change(const Dictionary& message) {
    auto session = current(message);
    if (!session || session->isSending()) {
        kzLog().error("a change for no session of ours was dropped");
        return;
    }
    auto type = KZChangeType(getOr<int64_t>(message, "type", 0));
    auto data = get<Data>(message, "data");
    auto serializer = session->serializer();
    auto sd = session->delegate();
    if (!data || !serializer || !sd)
        return end(session, Error(KZErrorDomain, KZErrorRefused), true);
    auto c = serializer->changeFromData(*data, type);
    if (!c)
        return end(session, Error(KZErrorDomain, KZErrorRefused), true);
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto self = shared_from_this();
    sd->applyChanges(*session, {c}, [self, session, once](bool ok, const std::optional<Error>& e) {
        if (once->exchange(true) || ok)
            return;
        self->queue_->async([self, session, e] {
            if (self->currentSession() == session)
                self->end(session, e ? *e : Error(KZErrorDomain, KZErrorRefused), true);
        });
    });
}

void KZService::phoneEnded(const Dictionary& message) {
    if (auto session = current(message))
        end(session, endError(message), false);
}

void KZService::end(const std::shared_ptr<KZSession>& session, const std::optional<Error>& error,
                    bool tellPhone) {
    if (tellPhone)
        send(endMessage(session->identifier(), error));
    KZSessionState state = !error ? KZSessionState::Completed
                           : error->domain() == KZErrorDomain && error->code() == KZErrorUserCancelled
                               ? KZSessionState::Cancelled
                               : KZSessionState::Failed;
    session->setState(state);
    if (auto sd = session->delegate())
        sd->didEndWithError(*session, error);
    if (auto d = delegate())
        d->sessionEnded(*this, session, error);
    std::lock_guard lock(mutex_);
    if (session_ == session)
        session_.reset();
}

} // namespace platform::kz
