#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace platform::dispatch {
class Queue;
}

namespace platform::workspace {

inline constexpr const char* MXExtensionBackgroundTaskSupportKey =
    "MXExtensionBackgroundTaskSupport";
// Where the watch apps' UI states and the extensions' capabilities come from here: a property
// list tests write ({"UIStates": {watch app id: {"1"|"2"|"4"|"8": number}}, "Capabilities":
// {app id: {...}}}), then post the change notification.
inline constexpr const char* kMXHostingStatePath =
    "/private/var/stowd/Library/AppRegistry/HostingState.plist";
inline constexpr const char* kMXHostingStateChanged = "com.velbin.workspace.hosting-state-changed";

// The watch-app hosting service's UI states and extension capabilities.
class MXWristelApplicationManagerConnection {
public:
    using UIStateCallback = std::function<void(const std::optional<Dictionary>& info,
                                               const std::optional<Error>& error)>;

    MXWristelApplicationManagerConnection();
    ~MXWristelApplicationManagerConnection();

    // The callback hears the observed watch apps' states of the interested types (a mask of
    // 1, 2, 4 and 8) now, and after every change, on a queue of its own.
    void startObservingDialkitApplicationUIActiveStateInfo(const std::set<std::string>& bundleIDs,
                                                           uint64_t interestedStateTypes,
                                                           UIStateCallback callback);
    void addObservedDialkitApplicationUIActiveState(const std::string& bundleID);
    void removeObservedDialkitApplicationUIActiveState(const std::string& bundleID);

    void fetchExtensionCapabilitiesForAppBundleID(
        const std::string& bundleID,
        const std::function<void(const std::optional<Dictionary>&, const std::optional<Error>&)>&
            completion) const;

private:
    // What the queue's blocks share, so that none outlives it.
    struct State {
        std::mutex mutex;
        std::set<std::string> observed;
        uint64_t types = 0;
        UIStateCallback callback;
    };
    static void deliver(const std::shared_ptr<State>& state);

    std::shared_ptr<dispatch::Queue> queue_;
    std::shared_ptr<State> state_;
    int token_ = 0;
};

} // namespace platform::workspace
