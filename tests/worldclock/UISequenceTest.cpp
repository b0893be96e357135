/*
 * Runs scripted UI sequences against a small observable object, and the app's own performance
 * tests against a launched app, on the manual clock. A test queues steps and waits on a sequence;
 * run() starts it, and pumpUntil() alternates between serving the main thread and moving the clock
 * until the completion has fired. Waits are judged by their outcome and often by how far the clock
 * moved. A locale change is covered too, by what the image map holds when the rebuild is
 * announced.
 */
#include "MeridiansAppFixture.h"
#include "platform/app/JXObservedProperty.h"
#include "platform/notify/NotificationCenter.h"
#include "worldclock/MRDPerformanceTests.h"
#include "worldclock/ZHLLocaleSentinel.h"
#include "worldclock/ZHLLocalizedAssetUtilities.h"
#include "worldclock/ZHLLocalizedImageMap.h"
#include "worldclock/ZHLUISequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace meridians;
using platform::app::WUApplication;

namespace {

// An object with one observable key path, "value", that is none until set.
class CounterRoot : public ZHLKeyValueObservable {
public:
    platform::app::JXObservedProperty<std::optional<int>> value;

    Token addObserverForKeyPath(const std::string& keyPath, unsigned options,
                                Observer observer) override {
        // Any other key path gets token 0 and is not counted as observed.
        if (keyPath != "value")
            return 0;
        ++observing;
        const auto token =
            value.addObserver(options, [observer](const std::optional<int>& v, const auto&) {
                observer(v ? std::any(*v) : std::any());
            });
        // As a change landing just after the first report would: the same value again.
        if (repeatsFirstReport && value.get())
            observer(std::any(*value.get()));
        // With repeatsFirstReport the observer has been called twice by now, before the caller has
        // the token it would need to stop the second call.
        return token;
    }
    void removeObserverForKeyPath(const std::string&, Token token) override {
        // Back at 0 after a run, the count shows that the sequence gave up each observer it added,
        // on success and on timeout alike.
        --observing;
        value.removeObserver(token);
    }
    platform::Value describeValueForKeyPath(const std::string&) const override {
        // Widened to int64_t so that it compares equal to the values the timeout tests expect;
        // unset becomes an empty Value.
        return value.get() ? platform::Value(int64_t(*value.get())) : platform::Value();
    }
    std::string description() const override { return "CounterRoot"; }
    int observing = 0;
    bool repeatsFirstReport = false;
};

// Runs sequences and tests on the main thread, moving the manual clock on whenever the
// sequence's queue is waiting on it.
class UISequenceTest : public MeridiansAppFixture {
protected:
    // Bounded by real time, not by rounds: a waiter the advance woke counts as waiting until
    // its thread runs, which on a loaded machine can take many rounds.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            // What is due first: a frame, a step handed over by the sequence's queue.
            platform::dispatch::runMainUntil(platform::Clock::now());
            // Checked again because the work just served may have finished the run. Moving the
            // clock once more would then spoil tests that expect no time to have passed.
            if (done())
                break;
            // Time moves only while some thread waits on it, in 10 ms steps so that a wait is
            // overshot by little. With no waiter, the main thread is served until one appears or
            // the run is over, rather than letting time run ahead of a step still at work.
            if (clock_->timedWaiters() > 0) {
                clock_->advance(std::chrono::milliseconds(10));
                std::this_thread::yield();
            } else
                platform::dispatch::runMainUntil(
                    [&] { return done() || clock_->timedWaiters() > 0; });
        }
        // Asked afresh, so a run that finishes just as the real-time limit expires still counts.
        return done();
    }
    struct Outcome {
        ZHLUISequence::ScriptContext context;
        std::optional<platform::Error> error;
    };
    Outcome run(ZHLUISequence& sequence) {
        std::optional<Outcome> outcome;
        sequence.runWithCompletionHandler([&](auto context, auto error) {
            outcome = Outcome{context, error};
        });
        // Not fatal, since a function that returns a value cannot use ASSERT. After a give-up the
        // caller gets an empty Outcome, which looks like success apart from the failure recorded
        // here.
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Outcome{});
    }
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& e : app->testEvents())
            out.push_back(e.what + " " + e.name);
        return out;
    }
    std::shared_ptr<CounterRoot> root = std::make_shared<CounterRoot>();
};

TEST_F(UISequenceTest, AFailingStepSkipsTheRestAndReachesTheCompletion) {
    auto sequence = ZHLUISequence::create("steps", root);
    std::vector<std::string> ran;
    sequence->addStep([&](auto& context) -> std::optional<platform::Error> {
        ran.push_back("first");
        context["first"] = 1;
        return std::nullopt;
    });
    sequence->addStep([&](auto&) -> std::optional<platform::Error> {
        ran.push_back("failing");
        return platform::Error("test", 7);
    });
    sequence->addStep([&](auto&) -> std::optional<platform::Error> {
        ran.push_back("after");
        return std::nullopt;
    });
    // Neither wait could pass: the value is never set and the second condition is always false.
    // Had they run, each would have used up its 5 seconds, so an unmoved clock proves that they
    // were skipped.
    sequence->awaitValueAtKeyPath("value", 5, [](auto&, auto&) { return true; });
    sequence->awaitWithTimeout(5, [] { return false; });
    int completions = 0;
    const auto token = platform::notify::NotificationCenter::defaultCenter().addObserver(
        kZHLUISequenceNotificationName_SequenceComplete, [&](const platform::Dictionary& info) {
            EXPECT_EQ(info.at("Sequence").asString(), "steps");
            ++completions;
        });
    const auto start = platform::Clock::now();
    const auto outcome = run(*sequence);
    // Removed before the first ASSERT, which may leave the test early while the handler still
    // refers to its locals.
    platform::notify::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), "test");
    EXPECT_EQ(outcome.error->code(), 7);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "failing"}));
    // What earlier steps stored reaches the completion even when a later step fails.
    EXPECT_EQ(outcome.context.count("first"), 1u);
    EXPECT_EQ(root->observing, 0);
    EXPECT_EQ(platform::Clock::now(), start); // no wait was waited
    EXPECT_EQ(completions, 1);
}

TEST_F(UISequenceTest, KeyPathWaitsPassAtOnceOrTimeOutWithTheValue) {
    struct Case {
        const char* name;
        std::optional<int> value;
        int wanted;
        std::optional<int> code;
        platform::Value reported;
    };
    // No code means that the wait should pass; the reported value is compared only for the
    // timeouts.
    const Case cases[] = {
        {"passes already", 5, 5, std::nullopt, {}},
        {"none yet", std::nullopt, 5, 101, platform::Value()},
        {"never passes", 4, 5, 101, platform::Value(int64_t(4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the run, so the report made on adding the observer can satisfy the wait with
        // no change to follow.
        root->value.set(c.value);
        auto sequence = ZHLUISequence::create("keys", root);
        const int wanted = c.wanted;
        sequence->awaitValueAtKeyPath("value", 2.0, [wanted](const std::any& v, auto&) {
            return std::any_cast<int>(v) == wanted;
        });
        const auto start = platform::Clock::now();
        const auto outcome = run(*sequence);
        EXPECT_EQ(root->observing, 0);
        if (!c.code) {
            EXPECT_FALSE(outcome.error);
            ASSERT_EQ(outcome.context.count("value"), 1u);
            EXPECT_EQ(std::any_cast<int>(outcome.context.at("value")), 5);
            // Passing on the first report takes no manual time at all, not even a frame.
            EXPECT_EQ(platform::Clock::now(), start);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), "ZHLUISequence Error");
        EXPECT_EQ(outcome.error->code(), *c.code);
        const auto& info = outcome.error->userInfo();
        EXPECT_EQ(info.at("RootObject").asString(), "CounterRoot");
        EXPECT_EQ(info.at("RootObject.KeyPath").asString(), "value");
        EXPECT_EQ(info.at("RootObject.KeyPath.Value"), c.reported);
        // Only a lower bound: the pump moves in steps of 10 ms, so the timeout may be noticed a
        // little after 2 seconds.
        EXPECT_GE(platform::Clock::now() - start, std::chrono::seconds(2));
    }
}

TEST_F(UISequenceTest, AValueThatPassedTwiceDoesNotPassTheNextWait) {
    root->value.set(5);
    // The first wait now hears 5 twice. One report passes it, and the spare one must not be taken
    // as the answer to the second wait, which wants 6 and so has to run out with 5 as its last
    // value.
    root->repeatsFirstReport = true;
    auto sequence = ZHLUISequence::create("twice", root);
    sequence->awaitValueAtKeyPath(
        "value", 2.0, [](const std::any& v, auto&) { return std::any_cast<int>(v) == 5; });
    sequence->awaitValueAtKeyPath(
        "value", 2.0, [](const std::any& v, auto&) { return std::any_cast<int>(v) == 6; });
    const auto outcome = run(*sequence);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 101);
    EXPECT_EQ(outcome.error->userInfo().at("RootObject.KeyPath.Value"),
              platform::Value(int64_t(5)));
}

TEST_F(UISequenceTest, ConditionWaitsCheckEachFrameOrTimeOut) {
    for (bool comes : {true, false}) {
        SCOPED_TRACE(comes);
        auto sequence = ZHLUISequence::create("frames", root);
        // Half way into the 1 second limit, so the condition fails for many frames and still
        // passes in time.
        const auto ready = platform::Clock::now() + std::chrono::milliseconds(500);
        int checks = 0;
        std::optional<platform::Clock::TimePoint> passedAt;
        sequence->awaitWithTimeout(1.0, [&, comes, ready] {
            ++checks;
            if (!comes || platform::Clock::now() < ready)
                return false;
            // Keeps the first passing time should the condition be asked again after it passed.
            passedAt = passedAt.value_or(platform::Clock::now());
            return true;
        });
        const auto outcome = run(*sequence);
        // Checked frame by frame, on the main thread, until it passed or the time ran out.
        EXPECT_GT(checks, 1);
        if (comes) {
            EXPECT_FALSE(outcome.error);
            ASSERT_TRUE(passedAt);
            // Far less than the 500 ms left until the timeout, so the pass came from a repeated
            // check and not from a last look at the deadline.
            EXPECT_LT(*passedAt - ready, std::chrono::milliseconds(100));
        } else {
            ASSERT_TRUE(outcome.error);
            // A condition that runs out gives 100, while a key path wait gives 101, so the two can
            // be told apart.
            EXPECT_EQ(outcome.error->code(), 100);
            EXPECT_EQ(outcome.error->userInfo().at("RootObject").asString(), "CounterRoot");
        }
    }
}

TEST_F(UISequenceTest, ASequenceRunsAgainFromAFreshContext) {
    auto sequence = ZHLUISequence::create("again", root);
    sequence->addStep([](auto& context) -> std::optional<platform::Error> {
        // Fails if the context of the first run is still there in the second.
        if (context.count("seen"))
            return platform::Error("test", 1);
        context["seen"] = true;
        return std::nullopt;
    });
    EXPECT_FALSE(run(*sequence).error);
    EXPECT_FALSE(run(*sequence).error);
}

TEST_F(UISequenceTest, ALocaleChangeClearsTheImagesBeforeTheRebuild) {
    ZHLLocaleSentinel sentinel;
    auto kept = ZHLLocalizedAssetUtilities::imageWithBaseName("WorldMap", 3);
    ASSERT_TRUE(kept); // no "WorldMap-3": the base name's image
    EXPECT_EQ(ZHLLocalizedImageMap::imageForKey("WorldMap"), kept);
    // Number 4 also falls back to the base name, so it must yield the very image already held, not
    // a second copy.
    EXPECT_EQ(ZHLLocalizedAssetUtilities::imageWithBaseName("WorldMap", 4), kept);

    std::vector<std::string> heard;
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    const auto token =
        center.addObserver(kZHLRebuildLocalizedUINotification, [&](const platform::Dictionary&) {
            // Looks into the map at the moment the notification arrives, which is what proves the
            // order; looking after the locale change could not. The single entry expected below
            // also shows that the rebuild is announced once.
            heard.push_back(ZHLLocalizedImageMap::imageForKey("WorldMap") ? "kept" : "cleared");
        });
    WUApplication::setCurrentLocale("de_DE");
    center.removeObserver(token);
    EXPECT_EQ(heard, (std::vector<std::string>{"cleared"}));
}

TEST_F(UISequenceTest, ScrollingTheListNeedsItsTable) {
    setList({cityfixture::kLondon, cityfixture::kTokyo});
    launch();
    // Not launched: no list, so the test starts and fails at once.
    auto unlaunched = std::make_shared<MeridiansAppDelegate>(model);
    // True says that the test was started, not that it passed; the failure shows up in the
    // application's events.
    EXPECT_TRUE(MRDPerformanceTests::runTest(*unlaunched, *app, "ScrollWorldClockList", {}));
    EXPECT_EQ(events(), (std::vector<std::string>{"started ScrollWorldClockList",
                                                  "failed ScrollWorldClockList"}));
    // An unknown name is turned down with false, whereas "Launch" has already finished when the
    // call returns, with no pumping needed.
    EXPECT_FALSE(app->runTestFromHarness("NoSuchTest"));
    EXPECT_TRUE(app->runTestFromHarness("Launch"));
    EXPECT_EQ(events().back(), "finished Launch");
}

TEST_F(UISequenceTest, ScrollCityDetailPagesDownAndBackAndFinishes) {
    setList({cityfixture::kLondon, cityfixture::kTokyo, cityfixture::kSydney});
    launch();
    app->window().layoutIfNeeded();
    ASSERT_TRUE(app->runTestFromHarness("ScrollCityDetail"));
    const auto over = [&] {
        for (const auto& e : app->testEvents())
            if (e.what != "started")
                return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(over));
    EXPECT_EQ(events(),
              (std::vector<std::string>{"started ScrollCityDetail", "finished ScrollCityDetail"}));
    // The run has to leave the app where it began, with no city page on top of the list.
    EXPECT_EQ(stack(), (std::vector<std::string>{"list"}));
}

} // namespace
