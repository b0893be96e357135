/*
 * Sends registry requests to workspaced over one connection, opened on first use, and wraps the
 * record dictionaries that come back in proxies. Look-ups block the calling thread in callSync;
 * installs and uninstalls go through runRequest, which files a progress block, waits in
 * callAfterProgress and then drops the block. Messages from workspaced arrive on queue_: progress
 * goes straight to its block, while registry changes are handed on to observerQueue_. mutex_
 * guards the connection, the observer list and the progress blocks, and is released before a
 * request is sent, because connection() takes it as well.
 */
#include "platform/workspace/RNApplicationWorkspace.h"

#include "platform/dispatch/Queue.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"

#include <future>
#include <tuple>

namespace platform::workspace {

namespace {

using Proto = WorkspaceDaemonProtocol;
using ClientProto = WorkspaceClientProtocol;

constexpr const char* kErrorDomain = "RNApplicationWorkspaceErrorDomain";
constexpr int64_t kErrorUnreachable = 1;

// Passed to notifyObservers as a plain int to pick the observer method.
enum ObserverCall { kDidInstall, kDidUninstall, kStateDidChange };

// Turns the answer type of a protocol entry into a tuple that owns its values: decay strips
// references and const, so nothing in it points into the reply. Returns<bool, tube::MaybeError>
// becomes std::tuple<bool, tube::MaybeError>.
template <class Answer> struct ReplyValues;
template <class... R> struct ReplyValues<tube::Returns<R...>> {
    using type = std::tuple<std::decay_t<R>...>;
};

// One call, waited for; none when workspaced could not be asked. The calling thread reads the
// answer itself.
template <class E, class... A>
std::optional<typename ReplyValues<typename E::Answer>::type>
callSync(const std::shared_ptr<tube::Connection>& connection, const A&... arguments) {
    auto answer = tube::Proxy<Proto>(connection).callSync<E>(arguments...);
    // An empty optional means only that no answer came. A refusal by workspaced is an answer, and
    // is found inside the tuple.
    if (!answer.ok())
        return std::nullopt;
    return std::move(*answer);
}

// The same, answered on the connection's queue: after the progress workspaced sent ahead of
// the reply has gone to its block.
template <class E, class... A>
std::optional<typename ReplyValues<typename E::Answer>::type>
callAfterProgress(const std::shared_ptr<tube::Connection>& connection, const A&... arguments) {
    using Values = typename ReplyValues<typename E::Answer>::type;
    // Shared because the reply handler and the error handler each hold it, and whichever runs
    // fulfils it.
    auto promise = std::make_shared<std::promise<std::optional<Values>>>();
    tube::Proxy<Proto>(connection)
        .call<E>(
            arguments...,
            [promise](auto... values) { promise->set_value(Values(std::move(values)...)); },
            [promise](const Error&) { promise->set_value(std::nullopt); });
    // Blocks until one of the two handlers has run. Called on queue_ itself, this would wait for a
    // reply that the same serial queue has to deliver.
    return promise->get_future().get();
}

Error unreachable() {
    return Error::withDescription(kErrorDomain, kErrorUnreachable,
                                  "The application registry could not be reached");
}

std::shared_ptr<RNApplicationProxy> proxyOf(std::optional<Dictionary> record) {
    return record ? std::make_shared<RNApplicationProxy>(std::move(*record)) : nullptr;
}

// Keeps the order of the records but skips values that are not dictionaries, so three records with
// one stray string among them give two proxies.
ProxyList proxiesOf(const Array& records) {
    ProxyList out;
    for (const Value& v : records)
        if (v.isDictionary())
            out.push_back(std::make_shared<RNApplicationProxy>(v.asDictionary()));
    return out;
}

} // namespace

// Allocated once and never deleted, so its destructor does not run at process exit, when other
// threads or the queues may still be using it. Initialising a function-local static is thread-safe
// in C++.
RNApplicationWorkspace& RNApplicationWorkspace::defaultWorkspace() {
    static auto* workspace = new RNApplicationWorkspace();
    return *workspace;
}

// Makes the two queues only; the connection waits for the first call that needs it. Observers have
// a queue of their own because they may block on a new request, which must not hold up queue_.
RNApplicationWorkspace::RNApplicationWorkspace()
    : queue_(dispatch::Queue::serial("com.velbin.workspace.client")),
      observerQueue_(dispatch::Queue::serial("com.velbin.workspace.observers")) {}

RNApplicationWorkspace::~RNApplicationWorkspace() {
    std::lock_guard lock(mutex_);
    if (connection_)
        connection_->cancel();
}

// Opens the connection on first use. The check and the creation share one lock, so two threads
// making their first call together get the same connection. mutex_ is not recursive: callers must
// not hold it here.
std::shared_ptr<tube::Connection> RNApplicationWorkspace::connection() {
    std::lock_guard lock(mutex_);
    if (!connection_)
        connect();
    return connection_;
}

// Runs with mutex_ already held by connection(), so nothing in here may lock it again. The
// callbacks are exported and both handlers set before resume().
void RNApplicationWorkspace::connect() {
    connection_ = tube::Connection::create(kWorkspaceServiceName, queue_);
    // The rows share the connection's queue, which keeps progress messages in order with the reply
    // that callAfterProgress waits for.
    auto here = tube::onConnectionQueue();
    auto callbacks = tube::service<ClientProto>(
        tube::row<ClientProto::InstallProgress>(
            nullptr, here,
            [this](const tube::Caller&, const Dictionary& progress, const std::string& request) {
                progressArrived(progress, request);
            }),
        tube::row<ClientProto::DidInstall>(nullptr, here,
                                           [this](const tube::Caller&, const Array& records) {
                                               notifyObservers(kDidInstall, records);
                                           }),
        tube::row<ClientProto::DidUninstall>(nullptr, here,
                                             [this](const tube::Caller&, const Array& records) {
                                                 notifyObservers(kDidUninstall, records);
                                             }),
        tube::row<ClientProto::StateDidChange>(nullptr, here,
                                               [this](const tube::Caller&, const Array& records) {
                                                   notifyObservers(kStateDidChange, records);
                                               }));
    callbacks.exportOn(*connection_);
    connection_->setEventHandler([](const tube::Event&) {});
    // A restarted workspaced knows nothing of this process's observers.
    connection_->setInterruptionHandler([this] { observeAgain(); });
    connection_->resume();
}

// Sends without waiting, and acts on neither the reply nor a failure. The list counts as observing
// even when the observers left in it have expired, since only its emptiness is tested.
void RNApplicationWorkspace::observeAgain() {
    bool observing = false;
    {
        std::lock_guard lock(mutex_);
        observing = !observers_.empty();
    }
    if (observing)
        tube::Proxy<Proto>(connection_).call<Proto::Observe>([] {}, [](const Error&) {});
}

void RNApplicationWorkspace::progressArrived(const Dictionary& progress,
                                             const std::string& request) {
    // Copied out so that the block runs without mutex_: a slow block does not hold up other
    // threads, and runRequest can still file or drop entries meanwhile.
    ProgressBlock block;
    {
        std::lock_guard lock(mutex_);
        auto it = progressBlocks_.find(request);
        // Progress for a request that runRequest has already dropped, or that was never filed, is
        // ignored.
        if (it == progressBlocks_.end())
            return;
        block = it->second;
    }
    // The block may be empty, as it is for the uninstall overload that takes none, and calling an
    // empty std::function throws.
    if (block)
        block(progress);
}

void RNApplicationWorkspace::notifyObservers(int which, const Array& records) {
    // Strong references taken under the lock keep these observers alive until the queued block is
    // done with them. One removed after this point can therefore still hear this change.
    std::vector<std::shared_ptr<RNApplicationWorkspaceObserverProtocol>> live;
    {
        std::lock_guard lock(mutex_);
        // Expired observers are passed over here and stay in the list; removeObserver is what
        // clears them out.
        for (const auto& weak : observers_)
            if (auto observer = weak.lock())
                live.push_back(std::move(observer));
    }
    // Returns before any proxies are built. Otherwise they are built once, on the calling thread,
    // and the observers share that one list.
    if (live.empty())
        return;
    // Off the connection's queue, so that an observer may ask the registry again.
    observerQueue_->async([which, live = std::move(live), proxies = proxiesOf(records)] {
        for (const auto& observer : live) {
            if (which == kDidInstall)
                observer->applicationsDidInstall(proxies);
            else if (which == kDidUninstall)
                observer->applicationsDidUninstall(proxies);
            else
                observer->applicationStateDidChange(proxies);
        }
    });
}

// The common path of install and uninstall. Returns what workspaced answered, or false with the
// unreachable error when no answer came.
bool RNApplicationWorkspace::runRequest(bool install, const std::optional<std::string>& item,
                                        const Value& options, Error* error,
                                        const ProgressBlock& block) {
    std::string request;
    {
        // The block is filed before the request goes out, so the first progress message already
        // finds it. The number is taken under the same lock, which keeps it unique within this
        // workspace: the first request is "1", the next "2", even when two threads start together.
        std::lock_guard lock(mutex_);
        request = std::to_string(nextRequest_++);
        progressBlocks_[request] = block;
    }
    // Called after the lock above is released, since connection() locks mutex_ itself.
    auto c = connection();
    std::optional<std::tuple<bool, tube::MaybeError>> answer =
        install ? callAfterProgress<Proto::Install>(c, item, options, request)
                : callAfterProgress<Proto::Uninstall>(c, item, options, request);
    {
        // Progress sent ahead of the reply has been delivered by now, because both arrive on the
        // connection's queue, so dropping the block loses none of it.
        std::lock_guard lock(mutex_);
        progressBlocks_.erase(request);
    }
    if (!answer) {
        setError(error, unreachable());
        return false;
    }
    // A false answer may come without an error, and then the caller's error is left as it was.
    auto& [ok, failure] = *answer;
    if (!ok && failure)
        setError(error, *failure);
    return ok;
}

bool RNApplicationWorkspace::installApplication(const std::optional<std::string>& path,
                                                const Value& options, Error* error,
                                                const ProgressBlock& block) {
    return runRequest(true, path, options, error, block);
}

// Without an error or a block, the returned bool is all the caller learns: a refusal and an
// unreachable registry look the same.
bool RNApplicationWorkspace::uninstallApplication(const std::string& bundleIdentifier,
                                                  const Value& options) {
    return runRequest(false, bundleIdentifier, options, nullptr, {});
}

bool RNApplicationWorkspace::uninstallApplication(const std::string& bundleIdentifier,
                                                  const Value& options, Error* error,
                                                  const ProgressBlock& block) {
    return runRequest(false, bundleIdentifier, options, error, block);
}

std::shared_ptr<RNInstallProgress> RNApplicationWorkspace::installProgressForApplication(
    const std::shared_ptr<RNApplicationProxy>& placeholder, int64_t phase) {
    // The identifier is the key of the request, so a placeholder without one gives null without
    // asking workspaced.
    if (!placeholder || !placeholder->bundleIdentifier())
        return nullptr;
    const std::string id = *placeholder->bundleIdentifier();
    auto answer = callSync<Proto::Progress>(connection(), id, phase);
    // Two levels of none: the outer when workspaced gave no answer, the inner when it answered
    // without a progress dictionary.
    if (!answer || !std::get<0>(*answer))
        return nullptr;
    // The progress object keeps a reference to this workspace and writes its changes through it,
    // so the workspace must outlive it.
    return std::make_shared<RNInstallProgress>(*this, id, *std::get<0>(*answer));
}

bool RNApplicationWorkspace::installPhaseFinishedForProgress(
    const std::shared_ptr<RNInstallProgress>& progress) {
    if (!progress)
        return false;
    // The phase is read from the object's local state, where a missing one counts as 0.
    auto answer = callSync<Proto::PhaseFinished>(connection(), progress->bundleIdentifier(),
                                                 progress->phase());
    return answer && std::get<0>(*answer);
}

// Reached from the setters of RNInstallProgress, which hand over the whole state. False covers
// both a refusal and no answer.
bool RNApplicationWorkspace::writeInstallProgress(const std::string& bundleIdentifier,
                                                  const Dictionary& state) {
    auto answer = callSync<Proto::SetProgress>(connection(), state, bundleIdentifier);
    return answer && std::get<0>(*answer);
}

// Being known is not enough: the record must also say that it is installed. An unreachable
// registry gives false too.
bool RNApplicationWorkspace::applicationIsInstalled(const std::string& bundleIdentifier) {
    auto proxy = applicationProxyForIdentifier(bundleIdentifier);
    return proxy && proxy->isInstalled();
}

// The block runs on the calling thread, after the whole answer has arrived and with no lock held,
// so it may call back into this workspace. When no answer comes it is not run at all, just as for
// an empty list.
void RNApplicationWorkspace::enumerateBundlesOfType(
    int64_t type, const std::function<void(std::shared_ptr<RNApplicationProxy>)>& block) {
    auto answer = callSync<Proto::Records>(connection(), type);
    if (!answer)
        return;
    for (auto& proxy : proxiesOf(std::get<0>(*answer)))
        block(std::move(proxy));
}

void RNApplicationWorkspace::enumerateBundleProxiesOfType(
    int64_t type, const std::function<void(const RNBundleProxy&)>& block) {
    auto answer = callSync<Proto::Records>(connection(), type);
    if (!answer)
        return;
    for (const Value& v : std::get<0>(*answer)) {
        if (!v.isDictionary())
            continue;
        const Dictionary& record = v.asDictionary();
        // The type asked for decides the proxy, not the record's own content: with
        // kRNBundleTypeAll each dictionary is wrapped as an RNApplicationProxy.
        if (type == kRNBundleTypePlugIns)
            block(std::make_shared<RNAddonkitProxy>(record));
        else if (type == kRNBundleTypeVPNPlugins)
            block(std::make_shared<RNVPNPluginProxy>(record));
        else
            block(std::make_shared<RNApplicationProxy>(record));
    }
}

// Capturing the list by reference works because the enumeration finishes before it returns. An
// unreachable registry gives an empty list.
ProxyList RNApplicationWorkspace::allInstalledApplications() {
    ProxyList out;
    enumerateBundlesOfType(
        kRNBundleTypeInstalledApplications,
        [&out](std::shared_ptr<RNApplicationProxy> p) { out.push_back(std::move(p)); });
    return out;
}

// Either pointer may be null when the caller wants only the other value. On false neither is
// written.
bool RNApplicationWorkspace::getKnowledgeUUID(Uuid* uuid, uint64_t* sequenceNumber) {
    auto answer = callSync<Proto::Knowledge>(connection());
    if (!answer)
        return false;
    if (uuid)
        *uuid = std::get<0>(*answer);
    if (sequenceNumber)
        *sequenceNumber = std::get<1>(*answer);
    return true;
}

std::shared_ptr<RNApplicationProxy>
RNApplicationWorkspace::applicationProxyForIdentifier(const std::string& id, bool placeholder) {
    // A record this process had is not sent again while the registry has not changed.
    auto held = records_.find(id, placeholder);
    // The stamp of the held record goes along, so that workspaced can answer "unchanged" instead
    // of sending the record again.
    auto answer = callSync<Proto::RecordUnlessUnchanged>(connection(), id, placeholder,
                                                         held ? held->stamp : std::string());
    // Leaves the cache alone, so a held record and its stamp still serve the next call that gets
    // through.
    if (!answer)
        return nullptr;
    auto& [unchanged, record, stamp] = *answer;
    // Three outcomes: unchanged with a held entry reuses the held dictionary, a sent record
    // replaces it, and neither leaves this null, which is kept as "no such app". An unchanged
    // entry that was itself missing stays null. The dictionary is const because the cache and the
    // proxies share it without copying.
    std::shared_ptr<const Dictionary> shared;
    if (unchanged && held)
        shared = held->record;
    else if (record)
        shared = std::make_shared<const Dictionary>(std::move(*record));
    // A missing app is kept too: asked again, it is as cheap as one found.
    records_.keep(id, placeholder, {std::move(stamp), shared});
    return shared ? std::make_shared<RNApplicationProxy>(std::move(shared)) : nullptr;
}

std::shared_ptr<RNApplicationProxy>
RNApplicationWorkspace::applicationProxyForCompanionIdentifier(const std::string& id) {
    auto answer = callSync<Proto::RecordForCompanion>(connection(), id);
    return answer ? proxyOf(std::move(std::get<0>(*answer))) : nullptr;
}

// The answer pairs the record of the containing app with that of the plug-in. Only the second is
// used here; containingBundleIdentifiersForPlugInBundleIdentifiers uses the first.
std::shared_ptr<RNAddonkitProxy>
RNApplicationWorkspace::addonKitProxyForIdentifier(const std::string& id) {
    auto answer = callSync<Proto::PlugInRecord>(connection(), id);
    if (!answer || !std::get<1>(*answer))
        return nullptr;
    return std::make_shared<RNAddonkitProxy>(*std::get<1>(*answer));
}

std::pair<std::shared_ptr<RNApplicationProxy>, std::shared_ptr<RNAddonkitProxy>>
RNApplicationWorkspace::plugInHoldingPath(const std::string& path) {
    auto answer = callSync<Proto::PlugInRecordHolding>(connection(), path);
    // Both records or neither: half an answer gives a pair of nulls, as does no answer, so testing
    // one side is enough for the caller.
    if (!answer || !std::get<0>(*answer) || !std::get<1>(*answer))
        return {};
    return {std::make_shared<RNApplicationProxy>(std::move(*std::get<0>(*answer))),
            std::make_shared<RNAddonkitProxy>(std::move(*std::get<1>(*answer)))};
}

std::optional<std::map<std::string, std::string>>
RNApplicationWorkspace::containingBundleIdentifiersForPlugInBundleIdentifiers(
    const std::vector<std::string>& ids, Error* error) {
    // Asks once per identifier, so the cost grows with the list. If the second of three gets no
    // answer, the entry found for the first is discarded and the caller gets none with the error,
    // never a partial map.
    std::map<std::string, std::string> out;
    for (const std::string& id : ids) {
        auto answer = callSync<Proto::PlugInRecord>(connection(), id);
        if (!answer) {
            setError(error, unreachable());
            return std::nullopt;
        }
        const auto& app = std::get<0>(*answer);
        if (!app)
            continue;
        if (const std::string* owner = get<std::string>(*app, record::bundleIdentifier))
            out[id] = *owner;
    }
    return out;
}

bool RNApplicationWorkspace::openURL(const std::string& url, const Value& options, Error* error) {
    auto answer = callSync<Proto::OpenURL>(connection(), url, options);
    if (!answer) {
        setError(error, unreachable());
        return false;
    }
    // The error is set only when the open failed and a reason came with it; a bare false leaves
    // the caller's error untouched.
    if (!std::get<0>(*answer) && std::get<1>(*answer))
        setError(error, *std::get<1>(*answer));
    return std::get<0>(*answer);
}

std::optional<Dictionary> RNApplicationWorkspace::checkCapabilities(const Value& capabilities,
                                                                    const Value& options,
                                                                    Error* error) {
    auto answer = callSync<Proto::CheckCapabilities>(connection(), capabilities, options);
    if (!answer) {
        setError(error, unreachable());
        return std::nullopt;
    }
    auto& [result, failure] = *answer;
    if (!result && failure)
        setError(error, *failure);
    return result;
}

// The list holds weak references, so the caller has to keep the observer alive. One added twice is
// listed twice and hears each change twice; a single removeObserver takes out both entries.
void RNApplicationWorkspace::addObserver(
    const std::shared_ptr<RNApplicationWorkspaceObserverProtocol>& observer) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = observers_.empty();
        observers_.push_back(observer);
    }
    // Only the step from an empty list to a filled one needs Observe. The observer is listed
    // first, so a change that arrives straight after registration already finds it.
    if (first)
        callSync<Proto::Observe>(connection());
}

void RNApplicationWorkspace::removeObserver(
    const std::shared_ptr<RNApplicationWorkspaceObserverProtocol>& observer) {
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        // Expired entries go along with the one named, so they cannot keep the list from becoming
        // empty. From A, an expired one and B, removing A leaves B; removing B then empties the
        // list and sends StopObserving.
        std::erase_if(observers_, [&](const auto& weak) {
            auto held = weak.lock();
            return !held || held == observer;
        });
        last = observers_.empty();
    }
    if (last)
        callSync<Proto::StopObserving>(connection());
}

std::optional<Uuid> RNApplicationWorkspace::rebuildStoreForTesting() {
    auto answer = callSync<Proto::Rebuild>(connection());
    return answer ? std::optional<Uuid>(std::get<0>(*answer)) : std::nullopt;
}

// The free functions go through the default workspace, and so share its connection and its record
// cache with other users of it.
std::shared_ptr<RNApplicationProxy> applicationProxyForIdentifier(const std::string& id,
                                                                  bool placeholder) {
    return RNApplicationWorkspace::defaultWorkspace().applicationProxyForIdentifier(id,
                                                                                    placeholder);
}

std::shared_ptr<RNApplicationProxy> applicationProxyForCompanionIdentifier(const std::string& id) {
    return RNApplicationWorkspace::defaultWorkspace().applicationProxyForCompanionIdentifier(id);
}

std::shared_ptr<RNAddonkitProxy> addonKitProxyForIdentifier(const std::string& id) {
    return RNApplicationWorkspace::defaultWorkspace().addonKitProxyForIdentifier(id);
}

} // namespace platform::workspace
