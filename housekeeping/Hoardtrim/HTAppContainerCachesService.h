#pragma once

#include "platform/foundation/Value.h"

#include <memory>

namespace platform::dispatch {
class Queue;
}

namespace hoardtrim {

class HTRegistry;
class OperationState;

// The app-cache purge service: how much cache space the installed apps hold, emptying it
// (one purge at a time, on the purge queue), cancelling that, and the containers' statistics.
class HTAppContainerCachesService {
public:
    HTAppContainerCachesService(std::shared_ptr<HTRegistry> registry,
                                std::shared_ptr<OperationState> state, bool multiUser);

    // Any thread: the purge service calls it on threads of its own.
    platform::Dictionary appContainerCachesCallback(const platform::Dictionary& request);

private:
    platform::Dictionary purge(const platform::Dictionary& info);
    platform::Dictionary purgeable(const platform::Dictionary& info);
    platform::Dictionary analytics();
    // The amount entry, with the request's volume when it names one.
    static platform::Dictionary amountReply(const platform::Dictionary& info, uint64_t amount);

    std::shared_ptr<HTRegistry> registry_;
    std::shared_ptr<platform::dispatch::Queue> purgeQueue_;
    std::shared_ptr<OperationState> state_;
    const bool multiUser_;
};

} // namespace hoardtrim
