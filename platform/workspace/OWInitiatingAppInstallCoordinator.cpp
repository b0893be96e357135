#include "platform/workspace/OWInitiatingAppInstallCoordinator.h"

#include "platform/dispatch/Queue.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"
#include "platform/workspace/CoordinationProtocol.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <tuple>

namespace platform::workspace {

namespace co = coordinator;
using Proto = CoordinationDaemonProtocol;
using ClientProto = CoordinationClientProtocol;

namespace {

constexpr const char* kErrorDomain = "OWAppInstallCoordinatorErrorDomain";

Error unreachable() {
    return Error::withDescription(kErrorDomain, 6, "The install coordination service could not be reached");
}

template <class Answer> struct ReplyValues;
template <class... R> struct ReplyValues<tube::Returns<R...>> {
    using type = std::tuple<std::decay_t<R>...>;
};

// The process's one connection to the coordination service and the observers of its
// coordinators, which hear on the observer queue.
class CoordinationClient {
public:
    static CoordinationClient& shared() {
        static auto* client = new CoordinationClient();
        return *client;
    }

    template <class E, class... A>
    std::optional<typename ReplyValues<typename E::Answer>::type> call(const A&... arguments) {
        using Values = typename ReplyValues<typename E::Answer>::type;
        auto promise = std::make_shared<std::promise<std::optional<Values>>>();
        tube::Proxy<Proto>(connection_).call<E>(
            arguments..., [promise](auto... values) { promise->set_value(Values(std::move(values)...)); },
            [promise](const Error&) { promise->set_value(std::nullopt); });
        return promise->get_future().get();
    }

    // Each app has one observed object at a time; only that object clears it.
    void setObserver(const std::shared_ptr<OWInitiatingAppInstallCoordinator>& coordinator,
                     std::weak_ptr<OWAppInstallCoordinatorObserverProtocol> observer) {
        const std::string id = coordinator->bundleID();
        {
            std::lock_guard lock(mutex_);
            if (observer.expired()) {
                auto it = observers_.find(id);
                if (it != observers_.end() && it->second.coordinator.lock() == coordinator)
                    observers_.erase(it);
                return;
            }
            observers_[id] = {coordinator, std::move(observer)};
        }
        call<Proto::Observe>(id);
    }

private:
    CoordinationClient()
        : queue_(dispatch::Queue::serial("com.velbin.coordination.client")),
          observerQueue_(dispatch::Queue::serial("com.velbin.coordination.observers")) {
        connection_ = tube::Connection::create(kCoordinationServiceName, queue_);
        auto here = tube::onConnectionQueue();
        tube::service<ClientProto>(
            tube::row<ClientProto::DidComplete>(nullptr, here,
                                                [this](const tube::Caller&, const Dictionary& c) {
                                                    ended(c, std::nullopt, true);
                                                }),
            tube::row<ClientProto::Canceled>(nullptr, here,
                                             [this](const tube::Caller&, const Dictionary& c,
                                                    const tube::MaybeError& reason) { ended(c, reason, false); }))
            .exportOn(*connection_);
        connection_->setEventHandler([](const tube::Event&) {});
        connection_->resume();
    }

    void ended(const Dictionary& record, std::optional<Error> reason, bool completed) {
        const std::string id = getOr<std::string>(record, co::bundleID, "");
        std::shared_ptr<OWAppInstallCoordinatorObserverProtocol> observer;
        std::shared_ptr<OWInitiatingAppInstallCoordinator> coordinator;
        {
            std::lock_guard lock(mutex_);
            auto it = observers_.find(id);
            if (it == observers_.end())
                return;
            observer = it->second.observer.lock();
            coordinator = it->second.coordinator.lock();
            observers_.erase(it);
        }
        if (!observer)
            return;
        if (coordinator)
            coordinator->setRecord(record);
        else
            coordinator = std::make_shared<OWInitiatingAppInstallCoordinator>(record);
        observerQueue_->async([observer, coordinator, reason, completed] {
            if (completed)
                observer->coordinatorDidCompleteSuccessfully(coordinator);
            else
                observer->coordinatorCanceledWithReason(coordinator, reason);
        });
    }

    struct Observed {
        std::weak_ptr<OWInitiatingAppInstallCoordinator> coordinator;
        std::weak_ptr<OWAppInstallCoordinatorObserverProtocol> observer;
    };

    std::shared_ptr<dispatch::Queue> queue_;
    std::shared_ptr<dispatch::Queue> observerQueue_;
    std::shared_ptr<tube::Connection> connection_;
    std::mutex mutex_;
    std::map<std::string, Observed> observers_;
};

} // namespace

void OWAppInstallCoordinator::uninstallAppWithBundleID(
    const std::string& bundleID, bool, const std::function<void(std::optional<Error>)>& completion) {
    Error error;
    const bool ok = RNApplicationWorkspace::defaultWorkspace().uninstallApplication(bundleID, Value(), &error, {});
    if (completion)
        completion(ok ? std::nullopt : std::optional<Error>(error));
}

bool OWInitiatingAppInstallCoordinator::enumerateCoordinatorsWithBlock(const Block& block, Error* error) {
    auto answer = CoordinationClient::shared().call<Proto::Enumerate>();
    if (!answer) {
        setError(error, unreachable());
        return false;
    }
    for (const Value& v : std::get<0>(*answer))
        if (v.isDictionary())
            block(std::make_shared<OWInitiatingAppInstallCoordinator>(v.asDictionary()));
    return true;
}

std::shared_ptr<OWInitiatingAppInstallCoordinator> OWInitiatingAppInstallCoordinator::coordinatorForAppWithBundleID(
    const std::string& bundleID, uint64_t clientID, bool createIfNotExisting, bool* created, Error* error) {
    auto answer = CoordinationClient::shared().call<Proto::Coordinator>(bundleID, clientID, createIfNotExisting);
    if (!answer) {
        setError(error, unreachable());
        return nullptr;
    }
    auto& [record, made, failure] = *answer;
    if (created)
        *created = made;
    if (!record) {
        if (failure)
            setError(error, *failure);
        return nullptr;
    }
    return std::make_shared<OWInitiatingAppInstallCoordinator>(*record);
}

bool OWInitiatingAppInstallCoordinator::fulfillAppAssetPromise(const std::string& bundleID,
                                                                const std::string& path, Error* error) {
    auto answer = CoordinationClient::shared().call<Proto::Fulfill>(bundleID, path);
    if (!answer) {
        setError(error, unreachable());
        return false;
    }
    if (!std::get<0>(*answer) && std::get<1>(*answer))
        setError(error, *std::get<1>(*answer));
    return std::get<0>(*answer);
}

Dictionary OWInitiatingAppInstallCoordinator::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void OWInitiatingAppInstallCoordinator::setRecord(Dictionary record) {
    std::lock_guard lock(mutex_);
    record_ = std::move(record);
}

std::string OWInitiatingAppInstallCoordinator::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<OWInitiatingAppInstallCoordinator " + std::string(address) + " " + bundleID() +
           " creator=" + std::to_string(creatorIdentifier()) + ">";
}

std::string OWInitiatingAppInstallCoordinator::bundleID() const {
    std::lock_guard lock(mutex_);
    return getOr<std::string>(record_, co::bundleID, "");
}
uint64_t OWInitiatingAppInstallCoordinator::creatorIdentifier() const {
    std::lock_guard lock(mutex_);
    return getOr<uint64_t>(record_, co::creatorIdentifier, 0);
}
std::optional<Error> OWInitiatingAppInstallCoordinator::error() const {
    std::lock_guard lock(mutex_);
    auto it = record_.find(co::error);
    return it == record_.end() ? std::nullopt : tube::errorFromValue(it->second);
}
bool OWInitiatingAppInstallCoordinator::isComplete() const {
    std::lock_guard lock(mutex_);
    return getOr<bool>(record_, co::isComplete, false);
}

void OWInitiatingAppInstallCoordinator::setObserver(
    const std::weak_ptr<OWAppInstallCoordinatorObserverProtocol>& observer) {
    CoordinationClient::shared().setObserver(shared_from_this(), observer);
}

bool OWInitiatingAppInstallCoordinator::hasPart(const char* part) const {
    std::lock_guard lock(mutex_);
    return record_.count(part) != 0;
}

bool OWInitiatingAppInstallCoordinator::hasPlaceholderPromise() const {
    return hasPart(co::placeholderPromise);
}
std::shared_ptr<OWPlaceholder> OWInitiatingAppInstallCoordinator::placeholderPromiseWithError(Error* error) const {
    const Dictionary current = record();
    const Dictionary* d = get<Dictionary>(current, co::placeholderPromise);
    auto placeholder = d ? OWPlaceholder::fromDictionary(*d) : nullptr;
    if (!placeholder)
        setError(error, Error::withDescription(kErrorDomain, 1, "No placeholder promise for " + bundleID()));
    return placeholder;
}
bool OWInitiatingAppInstallCoordinator::setPlaceholderPromise(const std::shared_ptr<OWPlaceholder>& p, Error* error) {
    return p && setPart(co::placeholderPromise, Value(p->dictionary()), error);
}
bool OWInitiatingAppInstallCoordinator::hasInitialODRAssetPromises() const {
    return hasPart(co::initialODRAssetPromises);
}
bool OWInitiatingAppInstallCoordinator::setInitialODRAssetPromises(const Array& promises, Error* error) {
    return setPart(co::initialODRAssetPromises, Value(promises), error);
}
bool OWInitiatingAppInstallCoordinator::hasInstallOptions() const {
    return hasPart(co::installOptions);
}
bool OWInitiatingAppInstallCoordinator::setInstallOptions(const ZEInstallOptions& options, Error* error) {
    return setPart(co::installOptions, Value(options.dictionary()), error);
}
bool OWInitiatingAppInstallCoordinator::hasAppAssetPromise() const {
    return hasPart(co::appAssetPromise);
}
bool OWInitiatingAppInstallCoordinator::setAppAssetPromise(
    const std::shared_ptr<OWPromisedSpoolarchiveTransfer>& transfer, Error* error) {
    if (transfer && transfer->name() != bundleID()) {
        setError(error, Error::withDescription(kErrorDomain, 5, "The transfer is not named after " + bundleID()));
        return false;
    }
    return transfer && setPart(co::appAssetPromise, Value(transfer->dictionary()), error);
}

void OWInitiatingAppInstallCoordinator::cancelForReason(const Error& reason) {
    CoordinationClient::shared().call<Proto::Cancel>(bundleID(), tube::MaybeError(reason));
}

bool OWInitiatingAppInstallCoordinator::setPart(const char* part, const Value& value, Error* error) {
    auto answer = CoordinationClient::shared().call<Proto::SetPart>(std::string(part), value, bundleID());
    if (!answer) {
        setError(error, unreachable());
        return false;
    }
    auto& [updated, failure] = *answer;
    if (!updated) {
        if (failure)
            setError(error, *failure);
        return false;
    }
    setRecord(*updated);
    return true;
}

} // namespace platform::workspace
