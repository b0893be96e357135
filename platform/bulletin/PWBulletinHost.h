#pragma once

#include "platform/bulletin/PWBulletinRequest.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform::bulletin {

class PWDataProvider;
class PWObserver;

// The process's bulletin host as its plug-in sees it: it records what the provider publishes,
// keeps the bulletins that stand, the records whose modifies are suppressed (the bulletin is on
// screen) and the observers of its feeds. Safe from any thread.
//
// Publishing never calls a provider back: an invalidation queues the refetch on the host's
// thread, so a provider may publish while it holds its own queue or lock, even from inside a
// call of the host.
//
// One a process: a host exports kPWBulletinHostSymbol (a C function answering its host), and
// shared() answers that host wherever this library was linked, so that a plug-in carrying its
// own copy of the library publishes to it. Without one, a process has its own. Its operations
// are virtual so that, called from a plug-in's copy of this library, they run the host's code
// (its queues, its locks) and not the copy's.
inline constexpr const char* kPWBulletinHostSymbol = "velbin_bulletin_host";

class PWBulletinHost {
public:
    static PWBulletinHost& shared();
    virtual ~PWBulletinHost() = default;

    // The provider served and the queue every call into it runs on (the host's thread).
    virtual void attach(PWDataProvider* provider, std::shared_ptr<dispatch::Queue> hostQueue);
    virtual std::shared_ptr<dispatch::Queue> hostQueue() const;
    // Whether the caller runs on the host's thread: a plug-in's own copy of the dispatch
    // library cannot tell the host's queues.
    virtual bool isOnHostThread() const;

    virtual void addBulletin(PWDataProvider* provider, const PWBulletinRequest& request,
                             bool final);
    virtual void modifyBulletin(PWDataProvider* provider, const PWBulletinRequest& request);
    virtual void withdrawBulletinsWithRecordID(PWDataProvider* provider,
                                               const std::string& recordID);
    virtual void invalidateBulletins(PWDataProvider* provider);

    // In order: {"call": "add", "request": {...}, "final": bool}, {"call": "modify",
    // "request": {...}}, {"call": "withdraw", "recordID": id}, {"call": "invalidate"}, and
    // {"call": "refetch", "count": n} when the host has fetched again after an invalidation.
    virtual Array recordedCalls() const;
    // The bulletins that stand, as dictionaries, in the order they were first added.
    virtual Array bulletins() const;

    virtual void setModifiesSuppressed(const std::string& recordID, bool suppressed);
    virtual bool areModifiesSuppressedForRecordID(const std::string& recordID) const;

    virtual void addObserver(PWObserver* observer);
    virtual void removeObserver(PWObserver* observer);
    // Tells the observers of the feed, on the calling thread; how many were told.
    virtual size_t noteAlertBehaviorOverridesChanged(uint64_t feed, int64_t overrides);

private:
    void record(Dictionary call);
    void refetch();

    mutable std::mutex mutex_;
    PWDataProvider* provider_ = nullptr;
    std::shared_ptr<dispatch::Queue> hostQueue_;
    Array calls_;
    std::vector<PWBulletinRequest> bulletins_;
    std::set<std::string> suppressed_;
    std::vector<PWObserver*> observers_;
};

} // namespace platform::bulletin
