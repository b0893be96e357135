// Coaching requests and UI-trigger parameters come from outside the activity bulletins: any
// user info, any trigger dictionary (a binary property list {"requests": [...], "trigger":
// name, "parameters": {...}, "summary": [kcal, minutes, hours], "definition": identifier,
// "cleared": [record identifier...]}) must end without a crash, through the real section
// object and every provider (first peekcards, achievements, definitions and the daily-goal
// ones on a scripted fitness model), and the process's own bulletin host.
#include "activity/plugins/RGAchievementDefinitionSubsectionDataProvider.h"
#include "activity/plugins/RGAchievementSubsectionDataProvider.h"
#include "activity/plugins/RGDailyGoalCompletionSubsectionDataProvider.h"
#include "activity/plugins/RGDailyGoalProgressSubsectionDataProvider.h"
#include "activity/plugins/RGFirstPeekcardSubsectionDataProvider.h"
#include "activity/plugins/RGRingfeed.h"
#include "activity/plugins/RGRingfeedMainQueue.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

using namespace ringfeed;
using namespace platform;

// Hands the summary the input names to every running query, and an empty graph to every
// running graph query, on the caller's thread.
class FuzzModel : public RGDailyGoalModel {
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
    uint64_t startGraphQuery(Date, Date, double, GraphHandler handler) override {
        std::lock_guard lock(mutex_);
        graphs_[next_] = std::move(handler);
        return next_++;
    }
    void stopGraphQuery(uint64_t query) override {
        std::lock_guard lock(mutex_);
        graphs_.erase(query);
    }
    std::shared_ptr<VTHealthStore> healthStore() const override { return store_; }
    std::string description() const override { return "<fuzz model>"; }

    void answer(const VTActivitySummary& s) {
        std::map<uint64_t, SummaryHandler> summaries;
        std::map<uint64_t, GraphHandler> graphs;
        {
            std::lock_guard lock(mutex_);
            summaries = summaries_;
            graphs = graphs_;
        }
        for (auto& [token, handler] : summaries)
            handler(s);
        for (auto& [id, handler] : graphs)
            handler(Array{}, Array{}, Array{});
    }

private:
    std::mutex mutex_;
    uint64_t next_ = 1;
    std::map<uint64_t, SummaryHandler> summaries_;
    std::map<uint64_t, GraphHandler> graphs_;
    std::shared_ptr<VTHealthStore> store_ = std::make_shared<VTHealthStore>();
};

struct Fixture {
    std::shared_ptr<FuzzModel> model = std::make_shared<FuzzModel>();
    std::shared_ptr<RGFirstPeekcardSubsectionDataProvider> firstPeekcard =
        RGFirstPeekcardSubsectionDataProvider::create();
    std::shared_ptr<RGAchievementSubsectionDataProvider> achievement =
        RGAchievementSubsectionDataProvider::create();
    std::shared_ptr<RGAchievementDefinitionSubsectionDataProvider> definition =
        std::make_shared<RGAchievementDefinitionSubsectionDataProvider>();
    std::shared_ptr<RGDailyGoalProgressSubsectionDataProvider> progress;
    std::shared_ptr<RGDailyGoalCompletionSubsectionDataProvider> completion;
    std::shared_ptr<RGRingfeed> feed;

    Fixture() {
        auto m = model;
        progress = std::make_shared<RGDailyGoalProgressSubsectionDataProvider>([m] { return m; });
        completion =
            std::make_shared<RGDailyGoalCompletionSubsectionDataProvider>([m] { return m; });
        auto f = firstPeekcard;
        auto a = achievement;
        auto d = definition;
        auto p = progress;
        auto c = completion;
        feed = RGRingfeed::create(
            {}, {{"RGFirstPeekcardSubsectionDataProvider", 5, kRGFirstPeekcardSubsectionIdentifier,
                  kRGFirstPeekcardCoachingManagerIdentifier, [f] { return f; }},
                 {"RGAchievementSubsectionDataProvider", 1, kRGAchievementSubsectionIdentifier,
                  kRGAchievementCoachingManagerIdentifier, [a] { return a; }},
                 {"RGAchievementDefinitionSubsectionDataProvider", 2,
                  kRGAchievementDefinitionSubsectionIdentifier,
                  kRGAchievementDefinitionCoachingManagerIdentifier, [d] { return d; }},
                 {"RGDailyGoalProgressSubsectionDataProvider", 4,
                  kRGDailyGoalProgressSubsectionIdentifier,
                  kRGDailyGoalProgressCoachingManagerIdentifier, [p] { return p; }},
                 {"RGDailyGoalCompletionSubsectionDataProvider", 3,
                  kRGDailyGoalCompletionSubsectionIdentifier,
                  kRGDailyGoalCompletionCoachingManagerIdentifier, [c] { return c; }}});
    }

    // Waits until every provider's queue has run what was queued before.
    void flush() {
        const bulletin::PWBulletinRequestParameters alerts(bulletin::kPWPublisherDestinationAlerts);
        feed->bulletinsWithRequestParameters(alerts, std::nullopt);
    }
    // The wearer clears the posted bulletins the input names.
    void clear(const Array& recordIDs) {
        const bulletin::PWBulletinRequestParameters alerts(bulletin::kPWPublisherDestinationAlerts);
        std::vector<bulletin::PWBulletinRequest> cleared;
        for (auto& b : feed->bulletinsWithRequestParameters(alerts, std::nullopt)
                           .value_or(std::vector<bulletin::PWBulletinRequest>{}))
            for (const Value& id : recordIDs)
                if (id.isString() && id.asString() == b.recordID)
                    cleared.push_back(b);
        feed->clearedInfoForBulletins(cleared, Value());
    }
};

double number(const Array& list, size_t i) {
    if (i >= list.size())
        return 0;
    const Value& v = list[i];
    return v.isDouble() ? v.asDouble() : v.isInteger() ? double(v.asInt()) : 0;
}

VTActivitySummary summaryFrom(const Dictionary& input) {
    const Array list = getOr<Array>(input, "summary", {});
    VTActivitySummary s;
    s.setActiveEnergyBurned(
        VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), number(list, 0)));
    s.setActiveEnergyBurnedGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 400));
    s.setVelbinExerciseTime(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), number(list, 1)));
    s.setVelbinExerciseTimeGoal(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30));
    s.setVelbinStandHours(VTQuantity::quantityWithUnit(VTUnit::countUnit(), number(list, 2)));
    s.setVelbinStandHoursGoal(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 12));
    return s;
}

// The health store and the statistics the providers keep write under the device root: an
// empty one of this run's own, never the folder the run was started from.
void useOwnDeviceRoot() {
    std::string root =
        (std::filesystem::temp_directory_path() / "coaching_request_fuzz.XXXXXX").string();
    if (!::mkdtemp(root.data()))
        std::abort();
    setDeviceRoot(root);
}

// Runs what the main queue holds now, up to a marker queued behind it.
void drainMainQueue() {
    bool reached = false;
    RGRingfeedMainQueue()->async([&reached] { reached = true; });
    dispatch::runMainUntil([&reached] { return reached; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* fixture = (useOwnDeviceRoot(), new Fixture);
    auto read = readBinaryPropertyList({data, size});
    if (!read.ok() || !read->isDictionary())
        return 0;
    const Dictionary& input = read->asDictionary();

    std::vector<RGCoachingAlertRequest> requests;
    for (const Value& v : getOr<Array>(input, "requests", {}))
        if (const Dictionary* d = v.getIf<Dictionary>())
            if (auto request = RGCoachingAlertRequest::fromDictionary(*d))
                requests.push_back(std::move(*request));
    fixture->feed->showCoachingAlertRequests(requests);
    if (const std::string* definition = get<std::string>(input, "definition"))
        fixture->feed->showAchievementDefinitionAlertForIdentifier(*definition);
    drainMainQueue();

    if (const std::string* trigger = get<std::string>(input, "trigger"))
        DRNSUITriggerRegistration::sharedInstance().requestUITrigger(
            *trigger, getOr<Dictionary>(input, "parameters", {}), "fuzz",
            [](bool, std::optional<std::string>) {});
    fixture->flush();
    fixture->model->answer(summaryFrom(input));
    fixture->flush();
    fixture->model->answer(summaryFrom(input));
    fixture->flush();
    fixture->clear(getOr<Array>(input, "cleared", {}));
    fixture->flush();
    // Whatever ended returns its response on the main queue.
    drainMainQueue();
    return 0;
}
