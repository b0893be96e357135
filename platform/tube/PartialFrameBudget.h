#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace platform::tube {

// The bytes of unfinished frames the whole process holds, over all its connections. Each
// frame is bounded, but a peer could open many connections and start a large frame on each
// without ever finishing one. The connections of one peer user together hold at most their
// share. When a reader's growth would pass either bound, the readers whose unfinished frames
// began before its own give up their bytes and are closed, those that have held longest
// first (the newcomer is not the one to go: a hoarder is, and FrameStallTimer cuts those that
// trickle); when they are not enough, the reader that would pass the bound is broken off.
class PartialFrameBudget {
public:
    static constexpr size_t kMaxPartialFrameBytes = 64u << 20;
    // Two of the largest frames.
    static constexpr size_t kMaxUserShareBytes = kMaxPartialFrameBytes / 2;
    // The owner of a reader no user was given for: one share for all of them.
    static constexpr uid_t kNoUser = uid_t(-1);

    static PartialFrameBudget& shared();

    // `userShare` 0: the whole limit.
    explicit PartialFrameBudget(size_t limit, size_t userShare = 0);
    PartialFrameBudget(const PartialFrameBudget&) = delete;
    PartialFrameBudget& operator=(const PartialFrameBudget&) = delete;

    size_t held() const;
    size_t heldBy(uid_t user) const;
    size_t limit() const { return limit_; }
    size_t userShare() const { return userShare_; }

private:
    // One reader's part, kept under the budget's lock.
    struct Holder {
        uid_t user = kNoUser;
        std::atomic<size_t> held{0}; // written under the lock only
        uint64_t began = 0;          // the order in which the readers began holding
        bool givenUp = false;
        std::function<void()> onGivenUp;
    };

public:
    // What one reader holds; given back when it goes.
    class Share {
    public:
        explicit Share(PartialFrameBudget& budget);
        ~Share();
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;

        // Whose share this reader's bytes take; set before it holds any.
        void setUser(uid_t user);
        // Run, once and outside the budget's lock, when this reader gave its bytes up to make
        // room: it must close its connection, and holds nothing from then on.
        void setGivenUp(std::function<void()> givenUp);

        // Holds `bytes` in all from now on; false, holding what it held, when the growth
        // would pass a bound and no slower readers make the room. Holding less always
        // succeeds; a reader given up holds nothing and may not grow again.
        bool hold(size_t bytes);
        size_t held() const;
        size_t limit() const { return budget_->limit(); }

    private:
        // Gives back what it holds and lets the holder go.
        void release();

        PartialFrameBudget* budget_;
        std::shared_ptr<Holder> holder_;
    };

private:
    bool growLocked(Holder& holder, size_t bytes, std::vector<std::function<void()>>& givenUp);
    bool makeRoomLocked(Holder& holder, size_t needed, bool sameUserOnly,
                        std::vector<Holder*>& victims) const;
    void setLocked(Holder& holder, size_t bytes);
    void giveUpLocked(Holder& victim, std::vector<std::function<void()>>& givenUp);

    const size_t limit_;
    const size_t userShare_;
    mutable std::mutex mutex_;
    size_t held_ = 0;
    uint64_t nextBegan_ = 1;
    std::map<uid_t, size_t> users_;
    std::vector<Holder*> holders_; // those that hold bytes
};

} // namespace platform::tube
