#pragma once

#include <atomic>
#include <cstddef>

namespace platform::tube {

// The bytes of unfinished frames the whole process holds, over all its connections. Each
// frame is bounded, but a peer could open many connections and start a large frame on each
// without ever finishing one; past this budget the reader that would pass it is broken off.
class PartialFrameBudget {
public:
    static constexpr size_t kMaxPartialFrameBytes = 64u << 20;

    static PartialFrameBudget& shared();

    explicit PartialFrameBudget(size_t limit) : limit_(limit) {}
    PartialFrameBudget(const PartialFrameBudget&) = delete;
    PartialFrameBudget& operator=(const PartialFrameBudget&) = delete;

    size_t held() const { return held_.load(); }
    size_t limit() const { return limit_; }

    // What one reader holds; given back when it goes.
    class Share {
    public:
        explicit Share(PartialFrameBudget& budget) : budget_(&budget) {}
        ~Share() { hold(0); }
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;

        // Holds `bytes` in all from now on; false, holding what it held, when the growth
        // would pass the budget. Holding less always succeeds.
        bool hold(size_t bytes);
        size_t held() const { return held_; }
        size_t limit() const { return budget_->limit(); }

    private:
        PartialFrameBudget* budget_;
        size_t held_ = 0;
    };

private:
    bool take(size_t bytes);
    void give(size_t bytes) { held_.fetch_sub(bytes); }

    const size_t limit_;
    std::atomic<size_t> held_{0};
};

} // namespace platform::tube
