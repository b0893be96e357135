#include "platform/workspace/MXWristelApplicationManagerConnection.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/Notify.h"

namespace platform::workspace {

namespace {

constexpr uint64_t kStateTypes[] = {1, 2, 4, 8};

Dictionary hostingState(const char* key) {
    auto read = readPropertyListFile(DevicePath(kMXHostingStatePath));
    if (!read || !read->isDictionary())
        return {};
    return getOr<Dictionary>(read->asDictionary(), key, Dictionary{});
}

} // namespace

MXWristelApplicationManagerConnection::MXWristelApplicationManagerConnection()
    : queue_(dispatch::Queue::serial("com.velbin.workspace.hosting")), state_(std::make_shared<State>()) {}

MXWristelApplicationManagerConnection::~MXWristelApplicationManagerConnection() {
    if (token_)
        ::notify_cancel(token_);
    std::lock_guard lock(state_->mutex);
    state_->callback = nullptr;
}

void MXWristelApplicationManagerConnection::startObservingDialkitApplicationUIActiveStateInfo(
    const std::set<std::string>& bundleIDs, uint64_t interestedStateTypes, UIStateCallback callback) {
    {
        std::lock_guard lock(state_->mutex);
        state_->observed = bundleIDs;
        state_->types = interestedStateTypes;
        state_->callback = std::move(callback);
    }
    auto state = state_;
    if (!token_)
        ::notify_register_dispatch(kMXHostingStateChanged, &token_, queue_, [state](int) { deliver(state); });
    queue_->async([state] { deliver(state); });
}

void MXWristelApplicationManagerConnection::addObservedDialkitApplicationUIActiveState(const std::string& bundleID) {
    {
        std::lock_guard lock(state_->mutex);
        state_->observed.insert(bundleID);
    }
    auto state = state_;
    queue_->async([state] { deliver(state); });
}

void MXWristelApplicationManagerConnection::removeObservedDialkitApplicationUIActiveState(const std::string& bundleID) {
    std::lock_guard lock(state_->mutex);
    state_->observed.erase(bundleID);
}

void MXWristelApplicationManagerConnection::deliver(const std::shared_ptr<State>& state) {
    UIStateCallback callback;
    Dictionary info;
    {
        std::lock_guard lock(state->mutex);
        callback = state->callback;
        const Dictionary states = hostingState("UIStates");
        for (const std::string& id : state->observed) {
            const Dictionary* app = get<Dictionary>(states, id);
            if (!app)
                continue;
            Dictionary kept;
            for (uint64_t type : kStateTypes) {
                auto it = app->find(std::to_string(type));
                if ((state->types & type) && it != app->end())
                    kept[std::to_string(type)] = it->second;
            }
            info[id] = kept;
        }
    }
    if (callback)
        callback(info, std::nullopt);
}

void MXWristelApplicationManagerConnection::fetchExtensionCapabilitiesForAppBundleID(
    const std::string& bundleID,
    const std::function<void(const std::optional<Dictionary>&, const std::optional<Error>&)>& completion) const {
    const Dictionary all = hostingState("Capabilities");
    completion(getOr<Dictionary>(all, bundleID, Dictionary{{MXExtensionBackgroundTaskSupportKey, int64_t(0)}}),
               std::nullopt);
}

} // namespace platform::workspace
