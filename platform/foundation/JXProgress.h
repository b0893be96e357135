#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// How far a piece of work has come, in units, and whether it was cancelled. A child stands
// for `pendingUnitCount` of its parent's units: its fraction counts in the parent's, and
// once it finishes, those units are the parent's completed ones. Cancelling a parent cancels
// its children. Thread-safe; handlers run on the thread that made the change, unlocked.
class JXProgress : public std::enable_shared_from_this<JXProgress> {
public:
    static std::shared_ptr<JXProgress> discreteProgressWithTotalUnitCount(int64_t total);

    int64_t totalUnitCount() const;
    void setTotalUnitCount(int64_t total);
    int64_t completedUnitCount() const;
    void setCompletedUnitCount(int64_t completed);
    // 0…1, the children's part included; 0 while the total is 0.
    double fractionCompleted() const;
    bool isFinished() const;

    // A child already finished adds its units at once; one added to a cancelled parent is
    // cancelled.
    void addChild(const std::shared_ptr<JXProgress>& child, int64_t pendingUnitCount);

    void cancel();
    bool isCancelled() const;
    // Runs once, on cancel; at once when the progress is already cancelled.
    void setCancellationHandler(std::function<void()> handler);
    // The handler waiting for a cancel, so that a caller can chain its own before it.
    std::function<void()> cancellationHandler() const;

    // Called after every change of counts or of the cancelled state, here or in a child.
    using Observer = std::function<void()>;
    int addObserver(Observer observer);
    void removeObserver(int token);

    explicit JXProgress(int64_t total);

private:
    struct Child {
        std::shared_ptr<JXProgress> progress;
        int64_t pending;
    };
    void childChanged(JXProgress* child);
    void notify();

    mutable std::mutex lock_;
    int64_t total_;
    int64_t completed_ = 0;
    bool cancelled_ = false;
    std::function<void()> cancellationHandler_;
    std::vector<Child> children_;
    std::weak_ptr<JXProgress> parent_;
    std::vector<std::pair<int, Observer>> observers_;
    int nextToken_ = 1;
};

} // namespace platform
