#pragma once

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

// A root concurrent queue over the shared thread pool. Barriers mean nothing here (the
// platform's global queues ignore them too) and suspension is ignored.
class GlobalQueue final : public Queue {
public:
    GlobalQueue(std::string label, QoS qos);

protected:
    void enqueue(Work work, bool barrier) override;
    void enqueueAwaited(Work work, bool barrier) override;

private:
    Work framed(Work work);
};

} // namespace platform::dispatch
