// The daily-goal engine under the real section object, with a scripted fitness model: how one
// request becomes one bulletin, is kept up to date, and ends with its response returned once.
#include "activity/plugins/RGAbstractDailyGoalSubsectionDataProvider.h"
#include "activity/plugins/RGRingfeed.h"
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "tests/activity/plugins/ScriptedDailyGoalModel.h"
#include "tests/support/TempDir.h"

#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

using namespace ringfeed;
using namespace platform;
using platform::bulletin::PWBulletinHost;
using platform::bulletin::PWBulletinRequest;

// Titles its bulletin "<goal types> <kcal> walk <minutes>"; fills it or not as told, and times
// out after `timeout` seconds when one is set.
class TestGoalProvider : public RGAbstractDailyGoalSubsectionDataProvider {
public:
    // The factory hands back the model the test also holds, so whatever the test delivers to it
    // reaches this provider.
    explicit TestGoalProvider(std::shared_ptr<ringfeedtest::ScriptedDailyGoalModel> model)
        : RGAbstractDailyGoalSubsectionDataProvider("RGTestGoalSubsectionDataProvider",
                                                    [model] { return model; }) {}

    // Atomic because a test sets it on its own thread while the provider may read it on the
    // bulletin queue. When false, configureBulletinRequest refuses the bulletin and the request
    // ends as failed.
    std::atomic<bool> fills{true};
    // Seconds until a bulletin expires; 0 means that it gets no timer.
    std::atomic<double> timeout{0};

    // Waits until the queue has run what was queued before.
    void flush() { bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2), {}); }
    using RGAbstractDailyGoalSubsectionDataProvider::bulletinQueue;

protected:
    // Puts the inputs the tests care about into the title, so that one string shows which goals,
    // energy and walking time the engine passed in.
    bool configureBulletinRequest(PWBulletinRequest& b, const VTActivitySummary& s,
                                  const std::vector<int64_t>& goals,
                                  const std::optional<Dictionary>&, bool,
                                  const std::optional<std::string>&, const std::optional<double>&,
                                  int64_t minutesToWalk, bool) override {
        // The goal types are joined without a separator, so goals 1 and 3 would give "13".
        std::string types;
        for (int64_t g : goals)
            types += std::to_string(g);
        // The energy is cut to a whole number: goal type 4 with 299.2 kcal and no walk gives "4
        // 299 walk 0".
        b.title = types + " " +
                  std::to_string(
                      int(s.activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit()))) +
                  " walk " + std::to_string(minutesToWalk);
        return fills;
    }
    // The return value says whether a timer is wanted at all; the interval and leeway are filled
    // in either way.
    bool getBulletinExpirationInterval(double& interval, double& leeway,
                                       std::string& service) override {
        interval = timeout;
        leeway = 1;
        service = "com.velbin.test.goal";
        return timeout > 0;
    }
};

// Sets the move ring alone, with a goal of 400 kcal. The loading flag marks a summary whose data
// is not ready yet.
VTActivitySummary summary(double kcal, bool loading = false) {
    VTActivitySummary s;
    s.setActiveEnergyBurned(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal));
    s.setActiveEnergyBurnedGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 400));
    s._setDataLoading(loading);
    return s;
}

// Runs the provider under a real section while the test plays the fitness model. The host and the
// coaching service are shared by the process, so calls() and responses() count from sizes noted in
// the constructor.
class DailyGoalEngineTest : public ::testing::Test {
protected:
    DailyGoalEngineTest() {
        EXPECT_TRUE(createFreshDeviceRoot(root_).ok());
        setDeviceRoot(root_);
        provider_ = std::make_shared<TestGoalProvider>(model_);
        auto p = provider_;
        feed_ = RGRingfeed::create(
            {}, {{"RGTestGoalSubsectionDataProvider", 4, kRGDailyGoalProgressSubsectionIdentifier,
                  kRGDailyGoalProgressCoachingManagerIdentifier, [p] { return p; }}});
        callsBefore_ = PWBulletinHost::shared().recordedCalls().size();
        responsesBefore_ = RGCoachingService::shared().responses().size();
    }

    // Takes the goal types as a plain array, so a test can also pass entries that are not goal
    // types.
    RGCoachingAlertRequest request(Array goalTypes, bool forced = false) {
        RGCoachingAlertRequest r(kRGDailyGoalProgressCoachingManagerIdentifier, Uuid::random(),
                                 {{kRGCoachingAlertRequestGoalTypesUserInfoKey, goalTypes}});
        r.forced = forced;
        return r;
    }
    // Waits for the bulletin queue, so the request has been taken up by the time this returns and
    // a summary can be delivered for it.
    void show(const RGCoachingAlertRequest& r) {
        provider_->showCoachingAlertRequest(r);
        provider_->flush();
    }
    // Waits in the same way, so calls() can be read directly afterwards.
    void deliver(const VTActivitySummary& s) {
        model_->deliver(s);
        provider_->flush();
    }
    // The host's calls since the fixture began: "add <title>", "modify <title>", "withdraw".
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        const Array all = PWBulletinHost::shared().recordedCalls();
        for (size_t i = callsBefore_; i < all.size(); ++i) {
            const Dictionary& c = all[i].asDictionary();
            const std::string call = c.at("call").asString();
            out.push_back(call == "withdraw"
                              ? call
                              : call + " " + c.at("request").asDictionary().at("title").asString());
        }
        return out;
    }
    // Meant for use after an add or modify, as it reads the request that such a call carries.
    Dictionary lastRequest() {
        const Array all = PWBulletinHost::shared().recordedCalls();
        return all.back().asDictionary().at("request").asDictionary();
    }
    // The responses returned since the fixture began, once `n` have come.
    Array responses(size_t n) {
        EXPECT_TRUE(dispatch::runMainUntil(
            [&] { return RGCoachingService::shared().responses().size() >= responsesBefore_ + n; },
            Clock::now() + std::chrono::seconds(20)));
        const Array all = RGCoachingService::shared().responses();
        // Everything since the baseline is returned, not just the first n, so checking the size
        // also catches a response that came too often.
        return Array(all.begin() + std::min(all.size(), responsesBefore_), all.end());
    }

    testsupport::TempDir dir_{"daily-goal-engine"};
    std::string root_ = dir_.file("root");
    std::shared_ptr<ringfeedtest::ScriptedDailyGoalModel> model_ =
        std::make_shared<ringfeedtest::ScriptedDailyGoalModel>();
    std::shared_ptr<TestGoalProvider> provider_;
    std::shared_ptr<RGRingfeed> feed_;
    size_t callsBefore_ = 0;
    size_t responsesBefore_ = 0;
};

TEST_F(DailyGoalEngineTest, ABulletinFollowsNoticeableChangesUnlessItIsOnScreen) {
    auto r = request({int64_t(4)});
    show(r);
    deliver(summary(0, true));
    EXPECT_EQ(calls(), std::vector<std::string>{}) << "a loading summary posts nothing";

    deliver(summary(299.2));
    deliver(summary(299.9));
    deliver(summary(300.0));
    // The first summary adds the bulletin, 299.9 still reads as 299 and changes nothing, and 300.0
    // brings the modify.
    EXPECT_EQ(calls(), (std::vector<std::string>{"add 4 299 walk 0", "modify 4 300 walk 0"}));
    EXPECT_TRUE(model_->graphBuckets().empty()) << "all rings need no graph";

    const Dictionary shown = lastRequest();
    // The bulletin takes the request's UUID as its record ID, which is how a later clearing finds
    // the request it ends.
    EXPECT_EQ(shown.at("recordID"), Value(r.uuid().string()));
    const Dictionary& context = shown.at("context").asDictionary();
    EXPECT_EQ(context.at(kRGCoachingAlertRequestGoalTypesUserInfoKey), Value(Array{int64_t(4)}));
    // The archived summary in the context has to be renewed along with the title, so it holds
    // 300.0 and not the 299.2 it was added with.
    EXPECT_EQ(RGKeyedArchive::unarchiveActivitySummary(
                  context.at(kRGCoachingAlertRequestActivitySummaryDataUserInfoKey).asData()),
              summary(300.0));

    // 350 against 300 would otherwise be a noticeable change, so the lack of a third call is due
    // to the suppression alone.
    PWBulletinHost::shared().setModifiesSuppressed(r.uuid().string(), true);
    deliver(summary(350));
    PWBulletinHost::shared().setModifiesSuppressed(r.uuid().string(), false);
    EXPECT_EQ(calls().size(), 2u) << "a visible bulletin is not modified";
}

// A request for one ring holds its bulletin back until the graph is answered as well, while the
// forced request for all rings posts without one.
TEST_F(DailyGoalEngineTest, ASingleRingWaitsForItsGraphAndAForcedRequestRendersEveryTime) {
    show(request({int64_t(2)}));
    deliver(summary(10));
    // The summary has arrived but the graph has not, so nothing may be posted yet.
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_EQ(model_->graphBuckets(), std::vector<double>{1800});
    const Array graph{Dictionary{{"x", Date(0)}, {"y", 5.0}}};
    model_->answerGraphs(graph);
    provider_->flush();
    EXPECT_EQ(calls(), std::vector<std::string>{"add 2 10 walk 0"});
    EXPECT_EQ(RGKeyedArchive::unarchiveGraph(lastRequest()
                                                 .at("context")
                                                 .asDictionary()
                                                 .at(kRGCoachingAlertRequestGraphDataUserInfoKey)
                                                 .asData()),
              graph);

    // A brisk walk of 61 seconds is shown as 2 minutes, so the seconds are rounded up and not to
    // the nearest minute.
    RGCoachingService::shared().setFixtures(
        {{"shouldSuggestWalk", true}, {"briskWalkSecondsToCompleteMoveGoal", 61.0}});
    // Showing a new request first withdraws the bulletin of the one before it.
    show(request({int64_t(4)}, true));
    deliver(summary(10));
    // The same summary again would not count as noticeable, but a forced request is rendered
    // anyway, which gives the modify at the end.
    deliver(summary(10));
    EXPECT_EQ(calls(), (std::vector<std::string>{"add 2 10 walk 0", "withdraw", "add 4 10 walk 2",
                                                 "modify 4 10 walk 2"}));
}

// Goes through four endings in turn: replaced after posting, replaced before posting, no usable
// goal types, and a provider that declines to fill its bulletin. Being replaced is not a failure;
// the last two are.
TEST_F(DailyGoalEngineTest, EveryRequestEndsWithOneResponseOnTheMainQueue) {
    auto first = request({int64_t(4)});
    show(first);
    deliver(summary(100));
    auto second = request({int64_t(1), int64_t(3)});
    show(second);
    EXPECT_EQ(calls(), (std::vector<std::string>{"add 4 100 walk 0", "withdraw"}));
    EXPECT_EQ(model_->runningSummaryQueries(), 1u) << "the first query is stopped";

    show(request(Array{"junk", Value()})); // no goal types: fails at once
    // The request above has already ended, so this summary has nothing to render and must add no
    // call.
    deliver(summary(100));
    provider_->fills = false;
    show(request({int64_t(4)}));
    deliver(summary(100));

    const Array returned = responses(4);
    ASSERT_EQ(returned.size(), 4u);
    std::vector<bool> failed;
    for (const Value& r : returned) {
        failed.push_back(r.asDictionary().at("failed").asBool());
        EXPECT_TRUE(r.asDictionary().contains("endDate"));
    }
    EXPECT_EQ(failed, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(returned[0].asDictionary().at("uuid"), Value(first.uuid().string()));
    EXPECT_EQ(returned[0].asDictionary().at("userInfo"),
              Value(Dictionary{{kRGCoachingAlertResponseGoalTypesUserInfoKey, Array{int64_t(4)}}}));
    EXPECT_EQ(returned[1].asDictionary().at("uuid"), Value(second.uuid().string()));
    // Still the add and the withdrawal of the first request. The second was replaced before it had
    // a bulletin, so there was nothing of its to withdraw.
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(DailyGoalEngineTest, ClearingTimeoutAndTheMemoryOfWithdrawnBulletins) {
    // Set before the bulletin is posted, since the provider is asked for its expiration interval
    // as part of showing it.
    provider_->timeout = 600;
    auto r = request({int64_t(4)});
    show(r);
    deliver(summary(100));
    auto* timeline = DRNPITimerTimeline::hosted();
    ASSERT_NE(timeline, nullptr);
    // advance returns how many timers fired, so 599 seconds give 0 and the 600th gives 1.
    EXPECT_EQ(timeline->advance(599), 0);
    EXPECT_EQ(timeline->advance(1), 1);
    // The timer's work runs on the bulletin queue, so it has to be waited for before the
    // withdrawal can be seen.
    provider_->flush();
    EXPECT_EQ(calls(), (std::vector<std::string>{"add 4 100 walk 0", "withdraw"}));
    EXPECT_EQ(responses(1).size(), 1u);

    // Clearing ends the request whose bulletin it names; 51 withdrawals forget the first.
    provider_->timeout = 0;
    std::vector<std::string> ids;
    for (int i = 0; i < 51; ++i) {
        auto next = request({int64_t(4)});
        show(next);
        deliver(summary(100));
        // Just the record ID is filled in, which is enough for the provider to match the clearing
        // to its current request.
        PWBulletinRequest cleared;
        cleared.recordID = next.uuid().string();
        provider_->clearedInfoForBulletins({cleared}, Value());
        provider_->flush();
        ids.push_back(next.uuid().string());
    }
    const auto remembered = provider_->removedOldBulletinRecordIDs();
    // Fifty IDs are kept, oldest first. After the 51 withdrawals of the loop ids[0] has dropped
    // out, so the list runs from ids[1] to ids[50].
    ASSERT_EQ(remembered.size(), 50u);
    EXPECT_EQ(remembered.front(), ids[1]);
    EXPECT_EQ(remembered.back(), ids[50]);
    // One response from the timeout and 51 from the clearings make 52.
    EXPECT_EQ(responses(52).size(), 52u);
}

TEST_F(DailyGoalEngineTest, TheTimerOfAReplacedRequestLeavesTheNewOneAlone) {
    provider_->timeout = 600;
    show(request({int64_t(4)}));
    deliver(summary(100));
    // The replacement and the old timer's firing queue up together, the replacement first.
    std::promise<void> release;
    // Shared because the block queued below holds its own copy, which a plain future would not
    // allow.
    std::shared_future<void> released = release.get_future().share();
    // Keeps the bulletin queue busy until the promise is set, so that the next two steps pile up
    // behind it in a known order.
    provider_->bulletinQueue()->async([released] { released.wait(); });
    // Called directly and not through show(), whose flush would wait for the blocked queue and
    // never return.
    provider_->showCoachingAlertRequest(request({int64_t(4)}));
    // The first request's timer comes due here, but its work has to wait behind the replacement.
    DRNPITimerTimeline::hosted()->advance(600);
    release.set_value();
    provider_->flush();
    deliver(summary(100));
    // The single withdrawal comes from the replacement. When the old timer's turn comes its
    // request is gone, and it must not end the new one, which goes on to post its own bulletin.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"add 4 100 walk 0", "withdraw", "add 4 100 walk 0"}));
    // The one response belongs to the replaced request; the new one is still open and has returned
    // none.
    EXPECT_EQ(responses(1).size(), 1u);
    EXPECT_EQ(
        provider_->bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2), {})
            .size(),
        1u);
}

} // namespace
