/*
 * Serves activity summaries and charts from a health store, as live queries and as one-shot work.
 * Each start call builds an emit closure, and startLiveQuery gives it a token, a serial queue, a
 * store-change registration and a midnight timer; all of these deliver on that queue, so the
 * answers of one query never overlap. The query map holds the lasting reference while the
 * callbacks hold weak ones, so stopping a query also lets it go. The mutex guards the map, the
 * token counter, the overrides and the observers, and is not held while handlers run.
 */
#include "platform/health/VGUIModel.h"

#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/Clock.h"
#include "platform/health/VTWeeklySummaryInfo.h"
#include "platform/notify/Notify.h"

#include <algorithm>
#include <atomic>

struct VGUIModel::SummaryQuery {
    std::shared_ptr<platform::dispatch::Queue> queue;
    // Makes one answer and hands it on unless the query stopped meanwhile; the first call
    // asks for the placeholder, where the query has one.
    std::function<void(bool first, const std::atomic<bool>& stopped)> emit;
    // Atomic because stop sets it on the caller's thread while emit may be reading it on the
    // query's queue.
    std::atomic<bool> stopped = false;
    int notifyToken = -1;
    std::shared_ptr<platform::dispatch::CancellableBlock> midnight;
};

VGUIModel::VGUIModel(std::shared_ptr<VTHealthStore> store)
    : store_(std::move(store)), goals_(std::make_shared<VGUIWeeklyGoalModel>(store_)),
      queue_(platform::dispatch::Queue::serial("com.velbin.vigorui.model")) {}

void VGUIModel::weeklySummaryInfoForDate(
    VTActivitySummary::Date date, std::function<void(const platform::Dictionary&)> completion) {
    // The block captures the store rather than the model, so work still queued does not depend on
    // the model being alive.
    auto store = store_;
    queue_->async([store, date, completion = std::move(completion)] {
        completion(VTWeeklySummaryInfoForDate(*store, date));
    });
}

VGUIModel::~VGUIModel() {
    // Tokens are copied out first because the stop call locks the same non-recursive mutex and
    // erases from the map being walked.
    std::vector<VGUIClientToken> tokens;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : summaryQueries_)
            tokens.push_back(entry.first);
    }
    for (VGUIClientToken token : tokens)
        stopCurrentActivitySummaryQueryForClientToken(token);
}

VGUIClientToken VGUIModel::startCurrentActivitySummaryQueryWithHandler(SummaryHandler handler) {
    auto store = store_;
    return startLiveQuery(
        "summary-query", [store, handler](bool first, const std::atomic<bool>& stopped) {
            // The day is worked out at every answer, not once at the start, so the answer after
            // midnight carries the new index.
            int64_t today = VTActivitySummaryIndexForDate(platform::Clock::wallNow());
            // The placeholder goes out before the store is read, so the client has something to
            // show during the read.
            if (first) {
                VTActivitySummary placeholder;
                placeholder._setDataLoading(true);
                placeholder._setActivitySummaryIndex(today);
                handler(placeholder);
            }
            auto summary = store->summaryForDayIndex(today);
            // Checked again after the read: a stop that came in meanwhile drops this answer.
            if (!stopped)
                handler(summary);
        });
}

VGUIClientToken
VGUIModel::startCurrentActivityCacheWithChartsQueryWithHandler(CacheHandler handler) {
    auto store = store_;
    return startLiveQuery("cache-query", [store, handler](bool, const std::atomic<bool>& stopped) {
        // One reading of the clock serves both the day index and the charts, so they agree even if
        // midnight passes during the reads.
        auto now = platform::Clock::wallNow();
        int64_t today = VTActivitySummaryIndexForDate(now);
        VTActivityCache cache{store->summaryForDayIndex(today)};
        // The range runs from the start of today to the start of tomorrow; a 24-hour day spans 48
        // intervals of 1800 seconds.
        auto charts = VGUIActivityChartQuery::chartsFor(
            *store, VTStartOfDayForIndex(today), VTStartOfDayForIndex(today + 1), 1800, 1800, now);
        if (!stopped)
            handler(cache, charts.move, charts.exercise, charts.stand);
    });
}

void VGUIModel::stopCurrentActivityCacheWithGraphsQueryForClientToken(VGUIClientToken token) {
    // Both kinds of query share one map and one token counter, so the same stop works for either.
    stopCurrentActivitySummaryQueryForClientToken(token);
}

VGUIClientToken
VGUIModel::startLiveQuery(const std::string& name,
                          std::function<void(bool, const std::atomic<bool>&)> emit) {
    auto query = std::make_shared<SummaryQuery>();
    query->emit = std::move(emit);
    VGUIClientToken token;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        summaryQueries_[token] = query;
    }
    query->queue = platform::dispatch::Queue::serial("com.velbin.vigorui." + name + "." +
                                                     std::to_string(token));
    // The registration holds the query weakly; a strong reference would keep it alive after its
    // map entry is erased.
    std::weak_ptr<SummaryQuery> weak = query;
    notify_register_dispatch(kVTHealthStoreDidChangeNotification, &query->notifyToken, query->queue,
                             [weak](int) {
                                 if (auto alive = weak.lock())
                                     deliver(alive);
                             });
    // The first answer is queued too, so the handler runs on the query's queue and not inside the
    // caller's call. A stop that comes before this block runs leaves no timer armed and no answer
    // given.
    query->queue->async([query] {
        if (query->stopped)
            return;
        // Armed before the first delivery: whoever hears it may move the clock at once.
        armMidnight(query);
        query->emit(true, query->stopped);
    });
    return token;
}

void VGUIModel::deliver(const std::shared_ptr<SummaryQuery>& query) {
    if (!query->stopped)
        query->emit(false, query->stopped);
}

std::shared_ptr<VGUIActivityChartQuery> VGUIModel::activityChartQueryForStartDate(
    VTActivitySummary::Date start, VTActivitySummary::Date end, double moveintervalSize,
    double exerciseIntervalSize, VGUIActivityChartQuery::Handler handler) {
    return std::make_shared<VGUIActivityChartQuery>(start, end, moveintervalSize,
                                                    exerciseIntervalSize, std::move(handler));
}

void VGUIModel::executeQuery(const std::shared_ptr<VGUIActivityChartQuery>& query) {
    auto store = store_;
    // The block shares ownership of the query, so the caller may drop its own reference before the
    // run.
    queue_->async([store, query] { query->run(*store); });
}

void VGUIModel::stopQuery(const std::shared_ptr<VGUIActivityChartQuery>& query) {
    query->stop();
}

// Runs on the query's queue.
void VGUIModel::armMidnight(const std::shared_ptr<SummaryQuery>& query) {
    // Each arming covers one midnight: at 23:59:30 the delay is 30 seconds. The lower bound of
    // zero keeps a clock that has already passed the boundary from giving a negative delay.
    auto now = platform::Clock::wallNow();
    auto next = VTStartOfDayForIndex(VTActivitySummaryIndexForDate(now) + 1);
    std::weak_ptr<SummaryQuery> weak = query;
    query->midnight = platform::dispatch::CancellableBlock::create([weak] {
        if (auto alive = weak.lock()) {
            // Rearmed before delivering, so the timer for the next day is already set when the
            // handler runs.
            armMidnight(alive);
            deliver(alive);
        }
    });
    query->queue->after(std::max(next - now, std::chrono::system_clock::duration::zero()),
                        query->midnight);
}

void VGUIModel::stopCurrentActivitySummaryQueryForClientToken(VGUIClientToken token) {
    std::shared_ptr<SummaryQuery> query;
    {
        // Finding and erasing under one lock means that a second stop with the same token, or an
        // unknown token, returns early, so each registration is cancelled once.
        std::lock_guard lock(mutex_);
        auto found = summaryQueries_.find(token);
        if (found == summaryQueries_.end())
            return;
        query = found->second;
        summaryQueries_.erase(found);
    }
    // Set before the cancellations, so blocks already waiting on the queue see it and do nothing.
    query->stopped = true;
    notify_cancel(query->notifyToken);
    // The midnight block is set on the queue; cancel it there.
    query->queue->async([query] {
        // Null when the query was stopped before its first block ran.
        if (query->midnight)
            query->midnight->cancel();
    });
}

void VGUIModel::setCurrentActivitySummaryQueryCollectionIntervalOverrides(
    const std::map<std::string, double>& seconds) {
    std::lock_guard lock(mutex_);
    // Replaces the whole map; earlier overrides are not merged in.
    intervalOverrides_ = seconds;
}

std::map<std::string, double>
VGUIModel::currentActivitySummaryQueryCollectionIntervalOverrides() const {
    std::lock_guard lock(mutex_);
    return intervalOverrides_;
}

void VGUIModel::addObserver(const std::shared_ptr<VGUIModelObserver>& observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
}

void VGUIModel::removeObserver(const std::shared_ptr<VGUIModelObserver>& observer) {
    std::lock_guard lock(mutex_);
    // Expired observers are swept out along with the one asked for, and an observer added twice
    // loses both entries.
    std::erase_if(observers_, [&](const std::weak_ptr<VGUIModelObserver>& held) {
        auto alive = held.lock();
        return !alive || alive == observer;
    });
}

size_t VGUIModel::observerCount() const {
    std::lock_guard lock(mutex_);
    // Expired entries stay in the list until the next removal, so they are left out of the count
    // here.
    return size_t(std::count_if(observers_.begin(), observers_.end(),
                                [](const auto& held) { return !held.expired(); }));
}
