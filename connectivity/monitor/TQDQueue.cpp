/*
 * Holds the choice of queue behind tqdQueue(), where an empty pointer stands for the main queue.
 * The pointer has no lock, so the choice must be made before other threads ask for the queue.
 */
#include "connectivity/monitor/TQDQueue.h"

namespace connectivity {

namespace {

std::shared_ptr<platform::dispatch::Queue>& chosen() {
    static auto* queue = new std::shared_ptr<platform::dispatch::Queue>();
    return *queue;
}

} // namespace

std::shared_ptr<platform::dispatch::Queue> tqdQueue() {
    const auto& queue = chosen();
    return queue ? queue : platform::dispatch::mainQueue();
}

void tqdUseOwnQueue() {
    if (!chosen())
        chosen() = platform::dispatch::Queue::serial("com.velbin.tetherd.main");
}

} // namespace connectivity
