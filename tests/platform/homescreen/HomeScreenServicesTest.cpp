// The home screen's timers, UI triggers and complication answers, in one process.
#include "platform/dispatch/Dispatch.h"
#include "platform/homescreen/DRNPITimer.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "platform/homescreen/DRNSComplicationService.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::nanoseconds;

TEST(DRNPITimerTest, FiresOnceOnItsQueueAtTheIntervalFromTheLastSchedule) {
    enum class Op { Schedule, Cancel, Advance };
    struct Step {
        Op op;
        double seconds = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int fires;
    };
    const Case cases[] = {
        {"just before the interval", {{Op::Schedule}, {Op::Advance, 1799.999}}, 0},
        {"at the interval, once", {{Op::Schedule}, {Op::Advance, 1800}, {Op::Advance, 5000}}, 1},
        {"a reschedule starts again",
         {{Op::Schedule}, {Op::Advance, 1000}, {Op::Schedule}, {Op::Advance, 1000}},
         0},
        {"and fires from the reschedule",
         {{Op::Schedule}, {Op::Advance, 1000}, {Op::Schedule}, {Op::Advance, 1800}},
         1},
        {"cancelled", {{Op::Schedule}, {Op::Advance, 1000}, {Op::Cancel}, {Op::Advance, 5000}}, 0},
        {"scheduled again after firing",
         {{Op::Schedule}, {Op::Advance, 1800}, {Op::Schedule}, {Op::Advance, 1800}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = platform::Clock::installManual();
        auto queue = platform::dispatch::Queue::serial("com.velbin.test.bulletinQueue");
        std::atomic<int> fires = 0, offQueue = 0;
        auto timer =
            DRNPITimer::initWithFireInterval(1800, 60, "com.velbin.test.timeout", queue, [&] {
                ++fires;
                if (!queue->isCurrent())
                    ++offQueue;
            });
        for (const auto& step : c.steps) {
            if (step.op == Op::Schedule)
                timer->schedule();
            else if (step.op == Op::Cancel)
                timer->cancel();
            else {
                clock->advance(duration_cast<nanoseconds>(duration<double>(step.seconds)));
                // As its owner would, the next step comes from the timer's queue.
                queue->sync([] {});
            }
        }
        // Whatever came due is on the queue: once it has run, the count is final.
        queue->sync([] {});
        EXPECT_EQ(fires, c.fires);
        EXPECT_EQ(offQueue, 0);
        EXPECT_EQ(timer->leewayInterval(), 60);
    }
}

TEST(DRNPITimerTest, AHostsTimelineFiresDueTimersInOrderAsItAdvances) {
    DRNPITimerTimeline timeline;
    auto queue = platform::dispatch::Queue::serial("com.velbin.test.bulletinQueue");
    std::vector<std::string> fired;
    std::atomic<int> offQueue = 0;
    auto timer = [&](const std::string& name, double interval) {
        auto t = DRNPITimer::initWithFireInterval(interval, 0, name, queue, [&, name] {
            if (!queue->isCurrent())
                ++offQueue;
            fired.push_back(name);
        });
        t->scheduleOn(timeline);
        return t;
    };
    auto late = timer("late", 300), early = timer("early", 200), tie = timer("tie", 300),
         dropped = timer("dropped", 50);
    dropped->cancel();

    struct Step {
        double advance;
        int64_t fires;
        bool rescheduleEarly = false; // after the advance
    };
    const Step steps[] = {{199, 0},       {1, 1},   {99.5, 0}, {0.5, 2, true},
                          {100, 0, true}, {199, 0}, {1, 1},    {1000, 0}};
    for (const auto& s : steps) {
        EXPECT_EQ(timeline.advance(s.advance), s.fires) << "at " << timeline.now();
        queue->sync([] {});
        if (s.rescheduleEarly)
            early->scheduleOn(timeline);
    }
    queue->sync([] {});
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late", "tie", "early"}));
    EXPECT_EQ(offQueue, 0);
}

class RecordingProvider : public DRNSUIProvider {
public:
    explicit RecordingProvider(bool answer) : answer_(answer) {}
    void requestUITriggerWithRegistration(DRNSUITriggerRegistration&, const std::string& name,
                                          const Dictionary& parameters, const std::string& reason,
                                          Completion completion) override {
        requests.push_back(
            Dictionary{{"name", name}, {"parameters", parameters}, {"reason", reason}});
        completion(answer_, answer_ ? std::nullopt : std::optional<std::string>("Unsupported"));
    }
    Array requests;

private:
    bool answer_;
};

struct TriggerAnswer {
    bool ok;
    std::optional<std::string> why;
};

TriggerAnswer request(DRNSUITriggerRegistration& r, const std::string& name,
                      const Dictionary& parameters = {}) {
    TriggerAnswer answer{};
    r.requestUITrigger(name, parameters, "test", [&](bool ok, std::optional<std::string> why) {
        answer = {ok, std::move(why)};
    });
    return answer;
}

TEST(UITriggerRegistrationTest, RequestsReachTheProviderAndItsCompletionComesBack) {
    DRNSUITriggerRegistration registration;
    RecordingProvider accepting(true), refusing(false), later(true);
    registration.addUIProvider(&accepting, "com.velbin.test.Trigger.A", "No parameters.");
    registration.addUIProvider(&refusing, "com.velbin.test.Trigger.B", std::nullopt);
    EXPECT_EQ(registration.registeredTriggers(),
              (Array{Dictionary{{"name", "com.velbin.test.Trigger.A"},
                                {"englishUsage", "No parameters."}},
                     Dictionary{{"name", "com.velbin.test.Trigger.B"}}}));

    const Dictionary parameters{{"percent", int64_t(90)}};
    auto a = request(registration, "com.velbin.test.Trigger.A", parameters);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.why, std::nullopt);
    EXPECT_EQ(accepting.requests, (Array{Dictionary{{"name", "com.velbin.test.Trigger.A"},
                                                    {"parameters", parameters},
                                                    {"reason", "test"}}}));
    auto b = request(registration, "com.velbin.test.Trigger.B");
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.why, "Unsupported");

    // The provider registered last under a name answers it; once it leaves, the earlier one.
    registration.addUIProvider(&later, "com.velbin.test.Trigger.A", std::nullopt);
    request(registration, "com.velbin.test.Trigger.A");
    EXPECT_EQ(later.requests.size(), 1u);
    registration.removeUIProvider(&later, "com.velbin.test.Trigger.A");
    request(registration, "com.velbin.test.Trigger.A");
    EXPECT_EQ(accepting.requests.size(), 2u);

    registration.removeUIProvider(&accepting, "com.velbin.test.Trigger.A");
    auto gone = request(registration, "com.velbin.test.Trigger.A");
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.why, "No provider for com.velbin.test.Trigger.A");
}

TEST(ComplicationServiceTest, TheFixtureSaysWhichBundlesAreActiveAndTheAnswerComesLater) {
    DRNSComplicationService service;
    // Each answer with whether it came on the asking thread.
    auto ask = [&](const std::string& bundle) {
        auto answer = std::make_shared<std::promise<std::pair<bool, bool>>>();
        const auto asker = std::this_thread::get_id();
        service.isComplicationBundleIDActive(bundle, [answer, asker](bool active) {
            answer->set_value({active, std::this_thread::get_id() == asker});
        });
        return answer->get_future().get();
    };
    struct Case {
        const char* name;
        std::optional<bool> fixture;
        const char* bundle;
        bool active;
    };
    const Case cases[] = {
        {"no fixture yet", std::nullopt, "com.velbin.Ringdial", false},
        {"made active", true, "com.velbin.Ringdial", true},
        {"another bundle", std::nullopt, "com.velbin.other", false},
        {"made inactive again", false, "com.velbin.Ringdial", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fixture)
            service.setComplicationActiveForFixture("com.velbin.Ringdial", *c.fixture);
        auto [active, onAskingThread] = ask(c.bundle);
        EXPECT_EQ(active, c.active);
        EXPECT_FALSE(onAskingThread);
    }
}

} // namespace
