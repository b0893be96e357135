#pragma once

#include "activity/plugins/RGDailyGoalModel.h"

#include <map>
#include <mutex>
#include <vector>

namespace ringfeedtest {

using platform::Array;
using platform::Date;

// A fitness model the test answers: summaries go to every running summary query, graphs to
// every running graph query, on the test's thread.
class ScriptedDailyGoalModel : public ringfeed::RGDailyGoalModel {
public:
    uint64_t startCurrentActivitySummaryQuery(SummaryHandler handler) override {
        std::lock_guard lock(mutex_);
        summaries_[next_] = std::move(handler);
        return next_++;
    }
    void stopCurrentActivitySummaryQuery(uint64_t token) override {
        std::lock_guard lock(mutex_);
        summaries_.erase(token);
    }
    uint64_t startGraphQuery(Date, Date, double bucketSeconds, GraphHandler handler) override {
        std::lock_guard lock(mutex_);
        graphs_[next_] = std::move(handler);
        buckets_.push_back(bucketSeconds);
        return next_++;
    }
    void stopGraphQuery(uint64_t query) override {
        std::lock_guard lock(mutex_);
        graphs_.erase(query);
    }
    std::shared_ptr<VTHealthStore> healthStore() const override { return store_; }
    std::string description() const override { return "<scripted model>"; }

    // To every running summary query, as the model's queue would.
    void deliver(const VTActivitySummary& s) {
        std::map<uint64_t, SummaryHandler> now;
        {
            std::lock_guard lock(mutex_);
            now = summaries_;
        }
        for (auto& [token, handler] : now)
            handler(s);
    }
    void answerGraphs(const Array& exercise) {
        std::map<uint64_t, GraphHandler> now;
        {
            std::lock_guard lock(mutex_);
            now = graphs_;
        }
        for (auto& [id, handler] : now)
            handler(Array{}, exercise, Array{});
    }
    size_t runningSummaryQueries() {
        std::lock_guard lock(mutex_);
        return summaries_.size();
    }
    std::vector<double> graphBuckets() {
        std::lock_guard lock(mutex_);
        return buckets_;
    }

private:
    std::mutex mutex_;
    uint64_t next_ = 1;
    std::map<uint64_t, SummaryHandler> summaries_;
    std::map<uint64_t, GraphHandler> graphs_;
    std::vector<double> buckets_;
    std::shared_ptr<VTHealthStore> store_ = std::make_shared<VTHealthStore>();
};

} // namespace ringfeedtest
