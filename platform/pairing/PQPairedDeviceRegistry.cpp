#include "platform/pairing/PQPairedDeviceRegistry.h"

#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"

#include <future>
#include <variant>

namespace platform::pairing {

namespace hop = platform::hop;
using Proto = hop::HOPDaemonProtocol;
using ClientProto = hop::HOPClientProtocol;

static const log::Logger& registryLog() {
    static const auto* logger = new log::Logger("com.velbin.pairing", "registry");
    return *logger;
}

static std::mutex& instanceMutex() {
    static auto* m = new std::mutex;
    return *m;
}

static PQPairedDeviceRegistry*& instance() {
    static PQPairedDeviceRegistry* registry = nullptr;
    return registry;
}

PQPairedDeviceRegistry& PQPairedDeviceRegistry::sharedInstance() {
    std::lock_guard lock(instanceMutex());
    if (!instance())
        instance() = new PQPairedDeviceRegistry();
    return *instance();
}

PQPairedDeviceRegistry& PQPairedDeviceRegistry::resetForTesting() {
    {
        std::lock_guard lock(instanceMutex());
        if (instance())
            instance()->connection_->cancel();
        instance() = nullptr;
    }
    return sharedInstance();
}

PQPairedDeviceRegistry::PQPairedDeviceRegistry() {
    connect();
}

void PQPairedDeviceRegistry::connect() {
    queue_ = dispatch::Queue::serial("com.velbin.pairing.registry");
    connection_ = tube::Connection::create(hop::kHOPTubeServiceName, queue_);
    auto here = tube::onConnectionQueue();
    auto callbacks = tube::service<ClientProto>(
        tube::row<ClientProto::Incoming>(nullptr, here,
                                         [](const tube::Caller&, const Dictionary&, const Dictionary&) {}),
        tube::row<ClientProto::IncomingResource>(
            nullptr, here,
            [](const tube::Caller&, const FileDescriptor&, const std::string&, const Dictionary&,
               const Dictionary&) {}),
        tube::row<ClientProto::DidSend>(nullptr, here,
                                        [](const tube::Caller&, const std::string&, bool,
                                           const tube::MaybeError&) {}),
        tube::row<ClientProto::DevicesChanged>(nullptr, here,
                                               [](const tube::Caller&, const Array&, bool) {}),
        tube::row<ClientProto::DidSwitch>(nullptr, here,
                                          [](const tube::Caller&, const Dictionary&,
                                             tube::OnceReply<> reply) { reply(); }),
        tube::row<ClientProto::RegistryNotification>(
            nullptr, here,
            [this](const tube::Caller&, const std::string& name, const Dictionary& device,
                   const Array& devices) { notified(name, device, devices); }));
    callbacks.exportOn(*connection_);
    connection_->setEventHandler([](const tube::Event&) {});
    // A restarted hopd knows nothing of this observer: ask again.
    connection_->setInterruptionHandler([this] {
        tube::Proxy<Proto>(connection_).call<Proto::ObserveRegistry>(
            [this](Array devices) { setDevices(devices); }, [](const Error&) {});
    });
    connection_->resume();
    observe();
}

void PQPairedDeviceRegistry::observe() {
    auto promise = std::make_shared<std::promise<std::optional<Array>>>();
    tube::Proxy<Proto>(connection_).call<Proto::ObserveRegistry>(
        [promise](Array devices) { promise->set_value(std::move(devices)); },
        [promise](const Error& e) {
            registryLog().error("hopd cannot be reached: %{public}@", e);
            promise->set_value(std::nullopt);
        });
    if (auto devices = promise->get_future().get())
        setDevices(*devices);
}

// The list is set on the connection's queue, so a change notified after the answer still wins.
void PQPairedDeviceRegistry::refreshDevices() {
    auto done = std::make_shared<std::promise<void>>();
    tube::Proxy<Proto>(connection_).call<Proto::Devices>(
        [this, done](Array devices) {
            setDevices(devices);
            done->set_value();
        },
        [done](const Error& e) {
            registryLog().error("hopd cannot be reached: %{public}@", e);
            done->set_value();
        });
    done->get_future().wait();
}

void PQPairedDeviceRegistry::setDevices(const Array& devices) {
    std::vector<std::shared_ptr<PQDevice>> list;
    for (const auto& v : devices)
        if (v.isDictionary())
            list.push_back(std::make_shared<PQDevice>(v.asDictionary()));
    std::lock_guard lock(mutex_);
    devices_ = std::move(list);
}

// On the connection's thread: the list first, so observers see the registry as it now is.
void PQPairedDeviceRegistry::notified(const std::string& name, const Dictionary& device,
                                      const Array& devices) {
    setDevices(devices);
    notify::NotificationCenter::defaultCenter().post(
        name, Dictionary{{kPQNotificationDeviceKey, device}});
}

void PQPairedDeviceRegistry::setActiveDeviceMissingFromListForTesting(bool missing) {
    std::lock_guard lock(mutex_);
    activeMissingFromList_ = missing;
}

void PQPairedDeviceRegistry::setActiveDeviceWithoutPairingIDForTesting(bool without) {
    std::lock_guard lock(mutex_);
    activeWithoutPairingID_ = without;
}

std::shared_ptr<PQDevice> PQPairedDeviceRegistry::getActivePairedDevice() const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (!d->isActive())
            continue;
        if (!activeWithoutPairingID_)
            return d;
        Dictionary stripped = d->dictionary();
        stripped.erase(platform::hop::device::kUniqueIDOverride);
        return std::make_shared<PQDevice>(std::move(stripped));
    }
    return nullptr;
}

std::vector<std::shared_ptr<PQDevice>> PQPairedDeviceRegistry::getPairedDevices() const {
    std::lock_guard lock(mutex_);
    if (!activeMissingFromList_)
        return devices_;
    std::vector<std::shared_ptr<PQDevice>> listed;
    for (const auto& d : devices_)
        if (!d->isActive())
            listed.push_back(d);
    return listed;
}

std::shared_ptr<PQDevice> PQPairedDeviceRegistry::deviceForBTDeviceID(const std::string& bt) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_)
        if (d->bluetoothID() == bt)
            return d;
    return nullptr;
}

std::shared_ptr<PQDevice> PQPairedDeviceRegistry::deviceForPairingID(const Uuid& pairingID) {
    if (auto known = knownDeviceForPairingID(pairingID))
        return known;
    if (queue_->isCurrent())
        return nullptr;
    refreshDevices();
    return knownDeviceForPairingID(pairingID);
}

std::shared_ptr<PQDevice>
PQPairedDeviceRegistry::knownDeviceForPairingID(const Uuid& pairingID) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_)
        if (Uuid::parse(d->pairingID()) == pairingID)
            return d;
    return nullptr;
}

void PQPairedDeviceRegistry::waitForPairingStorePathPairingID(
    const std::function<void(const std::string&, const std::optional<Uuid>&)>& completion) {
    using Answer = std::pair<std::optional<std::string>, std::optional<std::string>>;
    auto promise = std::make_shared<std::promise<Answer>>();
    tube::Proxy<Proto>(connection_).call<Proto::PairingStorePath>(
        [promise](std::optional<std::string> path, std::optional<std::string> id) {
            promise->set_value({std::move(path), std::move(id)});
        },
        [promise](const Error&) { promise->set_value({}); });
    auto [path, id] = promise->get_future().get();
    completion(path.value_or(std::string()), id ? Uuid::parse(*id) : std::nullopt);
}

} // namespace platform::pairing
