/*
 * Runs the watch's side of sync sessions over a HOPService link. Link callbacks arrive on
 * hopQueue_ and pass the phone's start, change and end steps on to the delegate queue, where
 * sessions are started, fed and ended. A sending session blocks that delegate queue while each
 * change waits for its send result, which didSendWithSuccess delivers from the link queue, so the
 * two queues must stay separate. Shared state sits behind mutex_, which is released before
 * delegates are called because they may call back into the service. setDelegate should come before
 * resume, which otherwise makes its own delegate queue.
 */
#include "platform/kz/KZService.h"

#include "platform/dispatch/Clock.h"
#include "platform/hop/HOPConstants.h"
#include "platform/log/Logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace platform::kz {

static const log::Logger& kzLog() {
    // Allocated once and not deleted, so logging still works while other static objects are being
    // destroyed at exit.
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
    // A missing state counts as failed, and a failure without domain or code becomes KZErrorDomain
    // 2011. Only an explicit "finished" gives no error, so a malformed end is not mistaken for
    // success.
    std::string state = getOr<std::string>(message, "state", std::string("failed"));
    if (state == "finished")
        return std::nullopt;
    if (state == "cancelled")
        return Error(KZErrorDomain, KZErrorUserCancelled);
    return Error(getOr<std::string>(message, "domain", std::string(KZErrorDomain)),
                 getOr<int64_t>(message, "code", KZErrorRefused));
}

static Dictionary endMessage(const std::string& session, const std::optional<Error>& error,
                             KZSessionState state) {
    // Without an error the message says "finished" whatever state was passed. With one, the state
    // only picks between "cancelled" and "failed", the words endError reads on the way in.
    Dictionary m{{kKZStepKey, kKZStepEnd}, {"session", session}, {"state", "finished"}};
    if (error) {
        m["state"] = state == KZSessionState::Cancelled ? "cancelled" : "failed";
        m["domain"] = error->domain();
        m["code"] = error->code();
    }
    return m;
}

// Turns an empty identifier into none, so that comparisons of pairings do not treat two devices
// without one as sharing a real pairing.
static std::optional<std::string> pairingOf(const hop::HOPDevice& device) {
    if (device.uniqueIDOverride.empty())
        return std::nullopt;
    return device.uniqueIDOverride;
}

std::shared_ptr<KZService> KZService::initWithService(const std::string& service, int64_t,
                                                      bool, const Dictionary& options) {
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr, since resume and the queued blocks use weak_from_this and shared_from_this.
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
    // The link is opened once and kept through suspend, so a later resume only clears the flag.
    // When opening fails, hop_ stays null and the next resume tries again.
    if (!hop_) {
        // By hand: hopd keeps what the phone sent until this side has saved it, and hands it
        // to the next process that opens the service when this one dies first.
        hop_ = hop::HOPService::initWithService(service_, true);
        if (!hop_) {
            setError(error, Error::withDescription(hop::HOPErrorDomain, 1,
                                                   "the sync service cannot be opened"));
            return false;
        }
        // Callbacks go to hopQueue_ and not to queue_: enqueue blocks the delegate queue until
        // didSendWithSuccess runs, and on the same serial queue that result could not arrive
        // before the wait ran out.
        hop_->addDelegate(weak_from_this(), hopQueue_);
        for (const auto& d : hop_->devices())
            if (d.isActive)
                activePairing_ = pairingOf(d);
    }
    suspended_ = false;
    return true;
}

void KZService::suspend() {
    std::lock_guard lock(mutex_);
    suspended_ = true;
}

// What a step is, for the report of its failure.
static Dictionary contextOf(const Dictionary& message) {
    Dictionary context{{"step", stepOf(message)}};
    if (auto session = sessionOf(message); !session.empty())
        context["session"] = session;
    return context;
}

void KZService::reportError(const Error& error, const Dictionary& context) {
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_;
    }
    if (!queue)
        return;
    auto self = shared_from_this();
    // Posted even when the caller is already on the delegate queue, so encounteredError does not
    // run in the middle of another delegate call. The delegate is looked up when the block runs
    // and skipped if it is gone by then.
    queue->async([self, error, context] {
        if (auto d = self->delegate())
            d->encounteredError(*self, error, context);
    });
}

// A step whose result only matters when it fails: reported through encounteredError.
bool KZService::sendStep(const Dictionary& message) {
    std::string id;
    Error error;
    if (!send(message, &id, &error)) {
        reportError(error, contextOf(message));
        return false;
    }
    // The result can arrive between send returning and the id being filed in unwatched_.
    // didSendWithSuccess then finds no entry and leaves it in results_, so it is collected here
    // first; otherwise the failure would go unreported and the entry would stay behind.
    std::optional<std::pair<bool, std::optional<Error>>> early;
    {
        std::lock_guard lock(mutex_);
        if (auto it = results_.find(id); it != results_.end()) {
            early = it->second;
            results_.erase(it);
        } else {
            unwatched_[id] = contextOf(message);
        }
    }
    if (early && !early->first)
        reportError(early->second.value_or(Error(hop::HOPErrorDomain, hop::kHOPErrorNotDelivered)),
                    contextOf(message));
    return true;
}

bool KZService::send(const Dictionary& message, std::string* identifier, Error* error) {
    // The link and options are copied under the lock and used outside it, so a slow send does not
    // hold up other threads. True means only that the link took the message; delivery is reported
    // later through didSendWithSuccess under the returned id.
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
        self->sendStep(Dictionary{{kKZStepKey, kKZStepRequest}, {"reset", reset}});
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
    // Matching on the identifier keeps late messages of an ended or replaced session away from the
    // one running now; they get null.
    if (session_ && session_->identifier() == sessionOf(message))
        return session_;
    return nullptr;
}

void KZService::incomingMessage(hop::HOPService&, const std::string&, const Dictionary& message,
                                const std::string&, const hop::HOPMessageContext& context) {
    const std::string step = stepOf(message);
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = suspended_ ? nullptr : queue_;
    }
    auto self = shared_from_this();
    // A change is taken only once applied; anything else this side drops is taken as read.
    if (!queue) {
        if (step != kKZStepChange)
            acknowledge(context);
        return;
    }
    // The steps share one queue, so a start is handled before the changes that follow it, and an
    // end after them. Each block holds the service alive until it has run.
    if (step == kKZStepStart)
        return queue->async([self, message, context] { self->start(message, context); });
    if (step == kKZStepChange)
        return queue->async([self, message, context] { self->change(message, context); });
    if (step == kKZStepEnd)
        return queue->async([self, message, context] {
            self->phoneEnded(message);
            self->acknowledge(context);
        });
    kzLog().error("a sync message of an unknown step %{public}s was dropped", step);
    acknowledge(context);
}

void KZService::acknowledge(const hop::HOPMessageContext& context) {
    std::shared_ptr<hop::HOPService> hop;
    {
        std::lock_guard lock(mutex_);
        hop = hop_;
    }
    if (hop)
        hop->sendAckForMessageWithContext(context);
}

void KZService::didSendWithSuccess(hop::HOPService&, const std::string&,
                                   const std::string& identifier, bool success,
                                   const std::optional<Error>& error) {
    std::optional<Dictionary> context;
    {
        std::lock_guard lock(mutex_);
        // An id filed in unwatched_ belongs to a step nobody waits for, so only its failure is
        // reported. Any other result is stored for enqueue, or for a sendStep that has not yet
        // filed its id, and the waiters are woken.
        if (auto it = unwatched_.find(identifier); it != unwatched_.end()) {
            context = std::move(it->second);
            unwatched_.erase(it);
        } else {
            results_[identifier] = {success, error};
            sent_.notify_all();
        }
    }
    if (context && !success)
        reportError(error.value_or(Error(hop::HOPErrorDomain, hop::kHOPErrorNotDelivered)), *context);
}

void KZService::connectedDevicesChanged(hop::HOPService&,
                                        const std::vector<hop::HOPDevice>& devices) {
    noteActive(devices);
    bool near = false;
    for (const auto& d : devices)
        near = near || (d.isActive && d.isConnected);
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        // Only a change is passed on: connected lists that leave the active phone's state as it
        // was end here. The flag starts false, so a first list without a connected active phone
        // reports nothing.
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
    noteActive(devices);
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        // Only growth counts as pairing: going from 1 device to 2 is reported, while 2 to 1 just
        // stores the new count. The count starts at 0, so the first list holding a device is
        // reported too.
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

// Keeps the active pairing; a switch ends once the new phone shows as active.
void KZService::noteActive(const std::vector<hop::HOPDevice>& devices) {
    std::optional<std::string> active;
    for (const auto& d : devices)
        if (d.isActive)
            active = pairingOf(d);
    std::optional<std::pair<std::optional<std::string>, std::string>> done;
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        activePairing_ = active;
        // A switch from A to B leaves (A, B) in switching_. Lists that still show A active change
        // nothing; the first one showing B takes the pair out, so didSwitchFromPairingID is called
        // once for that switch.
        if (switching_ && active == switching_->second) {
            done = std::move(switching_);
            switching_.reset();
        }
        queue = queue_;
    }
    if (!done || !queue)
        return;
    auto self = shared_from_this();
    queue->async([self, from = done->first, to = done->second] {
        if (auto d = self->delegate())
            d->didSwitchFromPairingID(*self, from, to);
    });
}

void KZService::didSwitchActivePairedDevice(hop::HOPService&, const hop::HOPDevice& device,
                                            std::function<void()> acknowledgementBlock) {
    const std::optional<std::string> to = pairingOf(device);
    std::optional<std::string> from;
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex_);
        from = activePairing_;
        if (to)
            switching_ = std::make_pair(from, *to);
        queue = queue_;
    }
    // With no delegate queue there is nobody to prepare for the switch, so it is acknowledged at
    // once instead of being left waiting.
    if (!queue)
        return acknowledgementBlock();
    auto self = shared_from_this();
    // A session running now is the old phone's: it ends before the switch is acknowledged. Its
    // phone is not told: what is sent from here on goes to the new phone.
    queue->async([self, from, to, ack = std::move(acknowledgementBlock)] {
        // Nothing ends when both pairings are equal, since the session still belongs to the same
        // phone.
        if (auto running = self->currentSession(); running && from != to) {
            kzLog().notice("the sync session %{public}s ends: the active phone switches", running->identifier());
            self->end(running, Error(KZErrorDomain, KZErrorPairingSwitched), false);
        }
        if (auto d = self->delegate())
            d->willSwitchFromPairingID(*self, from, to);
        ack();
    });
}

void KZService::decline(const std::string& session) {
    sendStep(Dictionary{{kKZStepKey, kKZStepDecline}, {"session", session}});
}

bool KZService::prefer(const std::shared_ptr<KZSession>& session,
                       const std::shared_ptr<KZSession>& running) {
    auto d = delegate();
    auto chosen = d ? d->willPreferSession(*this, session, running) : nullptr;
    // A missing delegate or a null answer also keeps the running session. On the other path end
    // clears session_ before start stores the newcomer, so the old session's delegates still see
    // their own session as current.
    if (chosen != session) {
        kzLog().notice("a sync session %{public}s was declined: %{public}s runs",
                       session->identifier(), running->identifier());
        decline(session->identifier());
        return false;
    }
    end(running, Error(KZErrorDomain, KZErrorLostCollision), true);
    return true;
}

void KZService::armTimeout(const std::shared_ptr<KZSession>& session) {
    const double seconds = session->fullSessionTimeout();
    // Written this way, the test turns away NaN as well as zero and negative values; such a
    // session has no time-out. The cap of 1e9 seconds keeps the conversion in range: in
    // nanoseconds it is 1e18, below the 64-bit limit of about 9.2e18.
    if (!(seconds > 0))
        return;
    const auto delay = std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(std::min(seconds, 1e9)));
    {
        std::lock_guard lock(mutex_);
        deadline_ = Clock::deadline(delay);
    }
    std::weak_ptr<KZService> weak = weak_from_this();
    queue_->after(delay, [weak, session] {
        if (auto self = weak.lock())
            self->timedOut(session);
    });
}

bool KZService::pastTimeout(const std::shared_ptr<KZSession>& session) const {
    // Polled by runSending because the timer's block is posted to the delegate queue, which a
    // sending session occupies; the block could not run until the loop had finished.
    std::lock_guard lock(mutex_);
    return session_ == session && deadline_ && Clock::now() >= *deadline_;
}

void KZService::timedOut(const std::shared_ptr<KZSession>& session) {
    // Timers are not cancelled when a session ends, so one may fire for a session that is already
    // over. It must not end whichever session runs by then.
    if (currentSession() != session)
        return;
    kzLog().error("the sync session %{public}s ran past its full-session time-out",
                  session->identifier());
    end(session, Error(KZErrorDomain, KZErrorTimeout), true);
}

// The start is taken once the delegate has answered it: before a sending session runs, which
// waits for the phone.
void KZService::start(const Dictionary& message, const hop::HOPMessageContext& context) {
    const std::string id = sessionOf(message);
    auto d = delegate();
    if (id.empty() || !d) {
        kzLog().notice("a sync session %{public}s was declined", id);
        acknowledge(context);
        return decline(id);
    }
    // Recorded before the delegate answers, so changes of a session that is declined or already
    // over are recognized as known here and do not cause a request for a new one.
    remember(id);
    auto session = std::make_shared<KZSession>(id, getOr<bool>(message, "watchSends", false),
                                               getOr<bool>(message, "reset", false));
    // prefer has already sent the decline when it returns false, so only the acknowledgement is
    // left to do.
    if (auto running = currentSession(); running && !prefer(session, running))
        return acknowledge(context);
    {
        std::lock_guard lock(mutex_);
        // Set before startSession so that currentSession already returns the new session inside
        // that call. A refusal clears it again below.
        session_ = session;
    }
    Error error;
    const bool accepted = d->startSession(*this, session, &error);
    acknowledge(context);
    if (!accepted) {
        {
            std::lock_guard lock(mutex_);
            session_.reset();
        }
        return decline(id);
    }
    armTimeout(session);
    if (session->isSending())
        return runSending(session);
    auto sd = session->delegate();
    if (!session->isResetSync() || !sd)
        return;
    // The reset runs inside the start step, ahead of the session's changes, which wait on the same
    // queue. Changes applied first would be wiped by it.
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
        // Checked before each batch, so a delegate that keeps answering More cannot run on past
        // the time-out.
        if (pastTimeout(session))
            return timedOut(session);
        Error error;
        KZChangesState state = sd->enqueueChanges(*session, enqueuer, &error);
        if (state == KZChangesState::Done)
            break;
        // The delegate calls the session off: cancelled, with its error when it set one.
        if (state == KZChangesState::Failed)
            return end(session, error.domain().empty() ? Error(KZErrorDomain, KZErrorUserCancelled) : error,
                       true, KZSessionState::Cancelled);
        if (currentSession() != session)
            return;
    }
    // This does not end the session. It stays current, with its time-out still running, until the
    // phone's end message reaches phoneEnded.
    sendStep(Dictionary{{kKZStepKey, kKZStepDone}, {"session", session->identifier()}});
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
    // The wait is cut to what is left of the whole session: with 60 seconds per message and 10
    // until the deadline, it lasts 10. Past the deadline it becomes 0, and only a result that is
    // already there counts.
    if (deadline_)
        wait = std::min(wait, std::max(Clock::Duration(0), *deadline_ - Clock::now()));
    // The predicate is tested before sleeping, so a result that came in before the lock was taken
    // is not missed. On a time-out the id moves to unwatched_ under the same lock, so a late
    // failure is reported and a late result does not pile up in results_.
    if (!sent_.wait_for(lock, wait, [&] { return results_.count(id) > 0; })) {
        unwatched_[id] = Dictionary{{"step", kKZStepChange}, {"session", session->identifier()}};
        return false;
    }
    bool ok = results_[id].first;
    results_.erase(id);
    return ok;
}

// A change is taken once its delegate saved it. One this side cannot take is taken only after
// the phone was told its session failed, so the phone never counts it as saved.
void KZService::change(const Dictionary& message, const hop::HOPMessageContext& context) {
    auto session = current(message);
    // A sending session does not accept changes. Those are acknowledged and dropped, like late
    // ones of a session that ran here earlier.
    if (!session || session->isSending()) {
        kzLog().error("a change for no session of ours was dropped");
        if (!session && orphanChange(sessionOf(message)))
            return; // kept by hopd until a session takes it again
        return acknowledge(context);
    }
    auto type = KZChangeType(getOr<int64_t>(message, "type", 0));
    auto data = get<Data>(message, "data");
    auto serializer = session->serializer();
    auto sd = session->delegate();
    // Missing data, serializer or delegate and a failed decoding all give null here and end the
    // session as refused.
    auto c = data && serializer && sd ? serializer->changeFromData(*data, type) : nullptr;
    if (!c) {
        end(session, Error(KZErrorDomain, KZErrorRefused), true);
        return acknowledge(context);
    }
    // Only the first answer counts if the delegate calls back more than once. The flag is atomic
    // because the answers may come from different threads.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto self = shared_from_this();
    sd->applyChanges(
        *session, {c}, [self, session, once, context](bool ok, const std::optional<Error>& e) {
            if (once->exchange(true))
                return;
            if (ok)
                return self->acknowledge(context);
            // Ending a session calls delegates, so a failure goes back to the delegate queue. By
            // then another session may be current; in that case nothing is ended, but the change
            // is still acknowledged.
            self->queue_->async([self, session, e, context] {
                if (self->currentSession() == session)
                    self->end(session, e ? *e : Error(KZErrorDomain, KZErrorRefused), true);
                self->acknowledge(context);
            });
        });
}

void KZService::remember(const std::string& session) {
    static constexpr size_t kRemembered = 32;
    std::lock_guard lock(mutex_);
    if (std::find(known_.begin(), known_.end(), session) != known_.end())
        return;
    known_.push_back(session);
    // Known ids are capped at 32. Adding a 33rd drops the oldest along with its orphan mark, so
    // orphans_ stays bounded too.
    if (known_.size() <= kRemembered)
        return;
    orphans_.erase(known_.front());
    known_.erase(known_.begin());
}

bool KZService::orphanChange(const std::string& session) {
    if (session.empty())
        return false;
    {
        std::lock_guard lock(mutex_);
        // The first change of an unknown session marks it and asks for a new one. A second finds
        // the id known and marked, and returns true without asking again. An id that was started
        // here is known but unmarked, so its late change returns false and is acknowledged.
        if (std::find(known_.begin(), known_.end(), session) != known_.end())
            return orphans_.count(session) > 0;
        orphans_.insert(session);
    }
    remember(session);
    kzLog().notice("the sync session %{public}s ended with an earlier process; asking for another",
                   session);
    request(false);
    return true;
}

void KZService::phoneEnded(const Dictionary& message) {
    // The phone ended it and is not told again. An end for a session that is not current does
    // nothing.
    if (auto session = current(message))
        end(session, endError(message), false);
}

void KZService::end(const std::shared_ptr<KZSession>& session, const std::optional<Error>& error,
                    bool tellPhone, std::optional<KZSessionState> given) {
    // No error gives Completed, KZErrorDomain with -128 gives Cancelled, and anything else, such
    // as the time-out's 2007, gives Failed.
    KZSessionState state = given                ? *given
                           : !error             ? KZSessionState::Completed
                           : error->domain() == KZErrorDomain && error->code() == KZErrorUserCancelled
                               ? KZSessionState::Cancelled
                               : KZSessionState::Failed;
    if (tellPhone)
        sendStep(endMessage(session->identifier(), error, state));
    session->setState(state);
    if (auto sd = session->delegate())
        sd->didEndWithError(*session, error);
    if (auto d = delegate())
        d->sessionEnded(*this, session, error);
    std::lock_guard lock(mutex_);
    // Cleared last so both delegates still find the session through currentSession. The comparison
    // leaves a different session alone if one took its place while the lock was free, and its
    // deadline with it.
    if (session_ == session) {
        session_.reset();
        deadline_.reset();
    }
}

} // namespace platform::kz
