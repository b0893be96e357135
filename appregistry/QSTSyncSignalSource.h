#pragma once

#include "platform/dispatch/DataOrSource.h"
#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace appregistry {

class QSTSyncSignalSource;

class QSTSyncSignalSourceDelegate {
public:
    virtual ~QSTSyncSignalSourceDelegate() = default;
    virtual void syncSignalSourceHasChanges(QSTSyncSignalSource& source) = 0;
    virtual void syncSignalSourceNeedsReset(QSTSyncSignalSource& source) = 0;
};

// Coalesces change and reset reports into one report on the delivery queue. Made suspended:
// nothing is delivered before the owner's first resume(). Suspensions nest; what is signalled
// meanwhile is delivered once, after the last resume().
class QSTSyncSignalSource : public std::enable_shared_from_this<QSTSyncSignalSource> {
public:
    static std::shared_ptr<QSTSyncSignalSource> initWithQueue(std::shared_ptr<platform::dispatch::Queue> queue);
    ~QSTSyncSignalSource();
    QSTSyncSignalSource(const QSTSyncSignalSource&) = delete;
    QSTSyncSignalSource& operator=(const QSTSyncSignalSource&) = delete;

    void setHasChanges();
    // A pending reset is never lowered to changes.
    void setNeedsReset();
    // Drops what is pending without signalling.
    void clear();
    void suspend();
    void resume();

    std::shared_ptr<QSTSyncSignalSourceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QSTSyncSignalSourceDelegate> delegate);
    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }

private:
    enum State : uint32_t { kNothing = 0, kChanges = 1, kReset = 2 };

    explicit QSTSyncSignalSource(std::shared_ptr<platform::dispatch::Queue> queue);
    void _sendChangesIfNeeded();

    std::shared_ptr<platform::dispatch::DataOrSource> source_;
    mutable std::mutex lock_;
    uint32_t state_ = kNothing;
    std::weak_ptr<QSTSyncSignalSourceDelegate> delegate_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
};

} // namespace appregistry
