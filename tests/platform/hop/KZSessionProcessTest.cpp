// Sync sessions between a signed watch client's KZService and the phone CLI through hopd:
// reset before apply, the phone refusing a change, how sessions end, and delegate calls that
// come one at a time in their order.
#include "platform/hop/HOPConstants.h"
#include "platform/kz/KZConstants.h"
#include "platform/kz/KZService.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "tools/phone/PhoneLink.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace hoptest {
namespace {

using namespace platform;
using namespace platform::kz;

// Runs a KZService in the test process, with hopd between it and a phone that is either the phone
// tool or a PhoneLink scripted message by message. The Recorder is the delegate of the service
// and, from startSession on, of each session; it lists the calls it gets on the delegate queue.
// Its plain fields choose its answers, so a test sets them before it starts the session that reads
// them. Results are read only after waiting for a call or for the count of ended sessions, because
// the callbacks run on another thread.
struct TextChange : KZChange {
    TextChange(std::string id, std::string text, KZChangeType type = KZChangeType::Add)
        : id(std::move(id)), text(std::move(text)), type(type) {}
    std::string objectIdentifier() const override { return id; }
    KZChangeType changeType() const override { return type; }
    std::string id, text;
    KZChangeType type;
};

struct TextSerializer : KZChangeSerializer {
    Data dataFromChange(const KZChange& c) override {
        // A change of another type makes the pointer cast null and yields empty data.
        auto* t = dynamic_cast<const TextChange*>(&c);
        return t ? Data(t->text.begin(), t->text.end()) : Data();
    }
    // Only the text travels in the data, so a received change has an empty id. The bytes 'o', 'n',
    // 'e' become the text "one", which the recorder lists as "apply one".
    std::shared_ptr<KZChange> changeFromData(const Data& d, KZChangeType type) override {
        return std::make_shared<TextChange>("", std::string(d.begin(), d.end()), type);
    }
};

// Both delegates: writes each call into `calls` and notes any call made while another runs.
class Recorder : public KZServiceDelegate, public KZSessionDelegate {
public:
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Counts ends since the recorder was made, not since this call: a test that runs a second
    // session has to wait for 2.
    bool waitEnded(int times = 1) {
        return testsupport::waitUntil([this, times] { return ended_.load() >= times; },
                                      std::chrono::seconds(20));
    }
    // Compares whole names and searches the full history, so a call made before the wait counts
    // too. Sessions within one test therefore need different identifiers.
    bool waitCall(const std::string& name,
                  std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        return testsupport::waitUntil([&] {
            auto all = calls();
            return std::find(all.begin(), all.end(), name) != all.end();
        }, patience);
    }
    std::optional<Error> endError;
    bool currentInsideEnd = false;
    // Its length also serves as the cursor: the next change to offer is number size + 1.
    std::vector<bool> answers; // the enqueuer's
    bool overlapped = false;
    int toEnqueue = 5;
    bool preferNew = false;
    // Zero leaves the session's own time-out as it is.
    double fullSessionTimeout = 0;

    bool startSession(KZService&, const std::shared_ptr<KZSession>& s, Error*) override {
        Call c(*this, "start " + s->identifier());
        // The pointer shares ownership with the recorder's existing shared_ptr but points to its
        // session delegate base. A new owner made from `this` alone would delete the recorder a
        // second time.
        s->setDelegate(std::shared_ptr<KZSessionDelegate>(shared(), this));
        s->setSerializer(std::make_shared<TextSerializer>());
        if (fullSessionTimeout > 0)
            s->setFullSessionTimeout(fullSessionTimeout);
        return true;
    }
    std::shared_ptr<KZSession> willPreferSession(KZService&, const std::shared_ptr<KZSession>& s,
                                                 const std::shared_ptr<KZSession>& over) override {
        Call c(*this, "prefer " + s->identifier() + " over " + over->identifier());
        // Returning the newcomer lets it replace the running session; null keeps the running one,
        // and the newcomer is declined.
        return preferNew ? s : nullptr;
    }
    void encounteredError(KZService&, const Error& e, const Dictionary& context) override {
        Call c(*this, "error " + getOr<std::string>(context, "step", {}));
        // Can lock here because Call holds the mutex only inside its constructor; if it kept it
        // for its lifetime, this would deadlock.
        std::lock_guard lock(mutex_);
        reported_ = e;
    }
    std::optional<Error> reported() const {
        std::lock_guard lock(mutex_);
        return reported_;
    }
    void willSwitchFromPairingID(KZService&, const std::optional<std::string>& from,
                                 const std::optional<std::string>& to) override {
        Call c(*this, "willSwitch " + from.value_or("none") + ">" + to.value_or("none"));
    }
    void didSwitchFromPairingID(KZService&, const std::optional<std::string>& from,
                                const std::optional<std::string>& to) override {
        Call c(*this, "didSwitch " + from.value_or("none") + ">" + to.value_or("none"));
    }
    void sessionEnded(KZService& service, const std::shared_ptr<KZSession>& s,
                      const std::optional<Error>& e) override {
        Call c(*this, "sessionEnded");
        // Both results are stored before ended_ goes up, so that a test returning from waitEnded
        // finds them set. They describe the latest session only; an empty error means it finished
        // normally.
        endError = e;
        currentInsideEnd = service.currentSession() == s;
        ++ended_;
    }
    KZChangesState enqueueChanges(KZSession&, const Enqueuer& enqueue, Error* error) override {
        Call c(*this, "enqueue");
        // Offers one change per call and asks to be called again with More. With toEnqueue at 3,
        // three calls send text1 to text3 and the fourth returns Done.
        if (int(answers.size()) == toEnqueue)
            return KZChangesState::Done;
        int n = int(answers.size()) + 1;
        answers.push_back(enqueue(TextChange("obj" + std::to_string(n), "text" + std::to_string(n))));
        // A refused change stops the series here: the error is filled in and Failed returned, and
        // the session ends with that error.
        if (answers.back())
            return KZChangesState::More;
        *error = Error(KZErrorDomain, KZErrorRefused);
        return KZChangesState::Failed;
    }
    void applyChanges(KZSession&, const std::vector<std::shared_ptr<KZChange>>& changes,
                      Completion completion) override {
        Call c(*this, "apply " + dynamic_cast<TextChange&>(*changes.at(0)).text);
        // Normally the change is reported as saved before this delegate call returns. With
        // holdApply the completion is put aside, and the phone gets no acknowledgement until
        // finishHeldApply runs it.
        if (!holdApply)
            return completion(true, std::nullopt);
        std::lock_guard lock(mutex_);
        held_ = std::move(completion);
    }
    // With holdApply, a change stays unsaved until this runs its completion.
    void finishHeldApply() {
        // The completion is moved out under the lock but run after its release, so whatever it
        // sets off can use the recorder, which takes the same mutex. It runs on the caller's
        // thread, not on the delegate queue.
        Completion held;
        {
            std::lock_guard lock(mutex_);
            held = std::move(held_);
        }
        held(true, std::nullopt);
    }
    // Atomic because the test sets it while the delegate queue may read it.
    std::atomic<bool> holdApply{false};
    bool resetDataStore(KZSession&, Error*) override {
        Call c(*this, "reset");
        return true;
    }
    void didEndWithError(KZSession&, const std::optional<Error>&) override {
        Call c(*this, "didEnd");
    }
    std::function<std::shared_ptr<Recorder>()> shared;

private:
    // Made first in each delegate method, so it spans the whole call. It notes an overlap when the
    // counter was not zero on entry, and then adds the name to the list.
    struct Call {
        Call(Recorder& r, std::string name) : r(r) {
            if (r.inside_.fetch_add(1) != 0)
                r.overlapped = true;
            // Gives other threads a chance to enter while this call is counted as running, which
            // makes an overlap more likely to show.
            std::this_thread::yield();
            std::lock_guard lock(r.mutex_);
            r.calls_.push_back(std::move(name));
        }
        ~Call() { r.inside_.fetch_sub(1); }
        Recorder& r;
    };
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::optional<Error> reported_; // written on the delegate queue
    Completion held_;
    std::atomic<int> inside_{0};
    std::atomic<int> ended_{0};
};

class KZSessionTest : public HOPProcessTest {
protected:
    void SetUp() override {
        HOPProcessTest::SetUp();
        pair(kPhoneA);
        recorder_ = std::make_shared<Recorder>();
        // Holds the recorder weakly: a strong pointer stored inside the recorder would keep it
        // alive for ever.
        recorder_->shared = [r = std::weak_ptr<Recorder>(recorder_)] { return r.lock(); };
        service_ = KZService::initWithService(kService, 0, false);
        delegateQueue_ = dispatch::Queue::serial("kztest.delegate");
        // The delegate is set before resume, so the first session to arrive already has someone to
        // ask.
        service_->setDelegate(recorder_, delegateQueue_);
        Error error;
        ASSERT_TRUE(service_->resume(&error)) << error.description();
    }
    std::future<testsupport::Device::RunResult> sync(std::vector<std::string> args) {
        args.insert(args.begin(), {"sync", "--id", kPhoneA, "--service", kService});
        // The arguments are captured by copy, because the tool runs on after this function has
        // returned. A future from std::async waits in its destructor, so a test that stops early
        // still waits for the phone tool.
        return std::async(std::launch::async, [this, args] { return phone(args); });
    }
    // Checked after each test here and in the derived fixtures, so all of them also verify that
    // delegate calls come one at a time.
    void TearDown() override { EXPECT_FALSE(recorder_->overlapped); }

    // What the service does on its queue after a delegate call it answered (a started session's
    // time-out is armed there) has happened once this returns.
    void drainServiceQueue() { delegateQueue_->sync([] {}); }

    std::shared_ptr<Recorder> recorder_;
    std::shared_ptr<KZService> service_;
    std::shared_ptr<dispatch::Queue> delegateQueue_;
};

TEST_F(KZSessionTest, AResetReceiveResetsBeforeItApplies) {
    auto phoneSide = sync({"--reset", "--change", "a=one", "--change", "b=two", "--change", "c=three"});
    ASSERT_TRUE(recorder_->waitEnded());
    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto calls = recorder_->calls();
    ASSERT_FALSE(calls.empty());
    // The phone tool picks the session identifier, so only the prefix is checked; the entry is
    // then cut down so that the whole list can be compared at once.
    EXPECT_EQ(calls[0].rfind("start ", 0), 0u);
    calls[0] = "start";
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "reset", "apply one", "apply two",
                                                            "apply three", "didEnd", "sessionEnded"}));
    EXPECT_FALSE(recorder_->endError);
    // During sessionEnded the service still names the session as current; afterwards it names
    // none.
    EXPECT_TRUE(recorder_->currentInsideEnd);
    EXPECT_FALSE(service_->currentSession());
}

TEST_F(KZSessionTest, WhenThePhoneRefusesTheThirdChangeTheEnqueuerAnswersFalse) {
    auto phoneSide = sync({"--watch-sends", "--refuse", "3"});
    ASSERT_TRUE(recorder_->waitEnded());
    auto r = phoneSide.get();
    EXPECT_EQ(r.exitCode, 3) << r.err; // the watch ended the session
    // The recorder would offer five changes, but the refusal of the third ends the series, so
    // there is no fourth answer.
    EXPECT_EQ(recorder_->answers, (std::vector<bool>{true, true, false}));
    ASSERT_TRUE(recorder_->endError);
    EXPECT_EQ(recorder_->endError->code(), KZErrorRefused);
    auto got = printed(r.out);
    ASSERT_EQ(got.size(), 4u) << r.out;
    // The refused change did reach the phone: it is the third of the four lines printed.
    EXPECT_EQ(got[2]["payload"].asDictionary().find("objectIdentifier")->second, Value("obj3"));
}

TEST_F(KZSessionTest, AWatchSendingSessionTheWatchAskedForFinishes) {
    recorder_->toEnqueue = 3;
    // The phone side is launched first and waits for the request that setHasChangesAvailable
    // sends; only then does it start the session.
    auto phoneSide = sync({"--wait-request", "--watch-sends"});
    service_->setHasChangesAvailable();
    ASSERT_TRUE(recorder_->waitEnded());
    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto got = printed(r.out);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0]["payload"], Value(Dictionary{{"kz", "request"}, {"reset", false}}));
    EXPECT_EQ(recorder_->answers, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(recorder_->endError);
    auto calls = recorder_->calls();
    EXPECT_EQ(calls.front().rfind("start ", 0), 0u);
    // Only the two ends of the list are compared; the calls in between are the enqueue rounds.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"didEnd", "sessionEnded"}));
}

struct EndCase {
    std::vector<std::string> args;
    std::string domain;
    int64_t code;
};

class KZSessionEndTest : public KZSessionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(KZSessionEndTest, ThePhonesEndReachesSessionEndedWithItsError) {
    auto args = GetParam().args;
    // One change goes ahead of the end, so that the session has already done some work when the
    // phone ends it.
    args.insert(args.begin(), {"--change", "a=one"});
    auto phoneSide = sync(args);
    ASSERT_TRUE(recorder_->waitEnded());
    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(recorder_->endError);
    EXPECT_EQ(recorder_->endError->domain(), GetParam().domain);
    EXPECT_EQ(recorder_->endError->code(), GetParam().code);
    auto calls = recorder_->calls();
    ASSERT_FALSE(calls.empty());
    calls[0] = calls[0].substr(0, 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "apply one", "didEnd", "sessionEnded"}));
}

// The first two cases show that a domain and code given by the phone arrive unchanged, even from
// the other domain. The third names neither, and the watch reports the cancellation as an error of
// its own domain.
INSTANTIATE_TEST_SUITE_P(
    Ends, KZSessionEndTest,
    ::testing::Values(
        EndCase{{"--end", "failed", "--domain", KZErrorDomain, "--code", "2011"}, KZErrorDomain, 2011},
        EndCase{{"--end", "failed", "--domain", hop::HOPErrorDomain, "--code", "23"},
                hop::HOPErrorDomain, 23},
        EndCase{{"--end", "cancelled"}, KZErrorDomain, KZErrorUserCancelled}));

// The phone's side scripted in this process, for sessions that overlap or never end.
class KZScriptedTest : public KZSessionTest {
protected:
    // The base fixture pairs the phone and resumes the service first; the hello then speaks for a
    // phone that hopd already knows.
    void SetUp() override {
        KZSessionTest::SetUp();
        auto link = phone::PhoneLink::connectAt(DevicePath(hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok()) << link.error().description();
        link_ = std::move(*link);
        ASSERT_TRUE(link_->hello(kPhoneA, "Phone").ok());
    }
    // Returns once the message has been acknowledged, so the steps of a script reach the watch one
    // after another. A failed ASSERT leaves this helper but not the calling test, which goes on,
    // marked as failed.
    void step(const Dictionary& message) {
        auto id = link_->sendMessage(kService, message);
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(link_->ackFor(*id));
    }
    void startReceiving(const std::string& session) {
        step(Dictionary{{"kz", "start"}, {"session", session}, {"reset", false}, {"watchSends", false}});
    }
    // The watch's next sync step, acknowledged.
    Dictionary watchStep() {
        auto s = link_->nextSend();
        // No message, or one that is not a dictionary, gives an empty dictionary, so the caller's
        // comparison fails instead of reading a missing payload.
        if (!s || !s->payload.isDictionary())
            return {};
        link_->ack(s->identifier, true);
        return s->payload.asDictionary();
    }
    std::unique_ptr<phone::PhoneLink> link_;
};

TEST_F(KZScriptedTest, AStartWhileOneRunsIsOfferedToTheDelegate) {
    for (bool preferNew : {false, true}) {
        SCOPED_TRACE(preferNew ? "the newcomer preferred" : "the running one kept");
        recorder_->preferNew = preferNew;
        // Both rounds share one recorder, whose waits search its whole history; new identifiers
        // keep the first round's calls from satisfying the second.
        const std::string first = preferNew ? "s3" : "s1", second = preferNew ? "s4" : "s2";
        const auto before = recorder_->calls();
        // waitEnded counts over the recorder's whole life, so the round waits for one more than
        // the ends already listed.
        const int endedBefore = int(std::count(before.begin(), before.end(), std::string("sessionEnded")));
        startReceiving(first);
        ASSERT_TRUE(recorder_->waitCall("start " + first));
        startReceiving(second);
        ASSERT_TRUE(recorder_->waitCall("prefer " + second + " over " + first));
        // The watch's next message differs by round: a decline of the newcomer, or the end of the
        // running session.
        Dictionary answer = watchStep();
        if (!preferNew) {
            EXPECT_EQ(answer, (Dictionary{{"kz", "decline"}, {"session", second}}));
            EXPECT_EQ(service_->currentSession()->identifier(), first);
            step(Dictionary{{"kz", "end"}, {"session", first}, {"state", "finished"}});
            ASSERT_TRUE(recorder_->waitEnded(endedBefore + 1));
            EXPECT_FALSE(recorder_->endError);
            continue;
        }
        // The running one lost the collision, and the phone hears its end.
        EXPECT_EQ(getOr<std::string>(answer, "kz", {}), "end");
        EXPECT_EQ(getOr<std::string>(answer, "session", {}), first);
        EXPECT_EQ(getOr<int64_t>(answer, "code", 0), KZErrorLostCollision);
        // The newcomer starts only after the old session's sessionEnded, so endError is set by the
        // time this returns. The first round left it empty, so the value belongs to this round.
        ASSERT_TRUE(recorder_->waitCall("start " + second));
        ASSERT_TRUE(recorder_->endError);
        EXPECT_EQ(recorder_->endError->code(), KZErrorLostCollision);
        EXPECT_EQ(service_->currentSession()->identifier(), second);
        auto calls = recorder_->calls();
        // Looks only at the calls from the offer onwards, which leaves out the first round and the
        // start of the session that lost.
        auto at = std::find(calls.begin(), calls.end(), "prefer " + second + " over " + first);
        EXPECT_EQ(std::vector<std::string>(at, calls.end()),
                  (std::vector<std::string>{"prefer " + second + " over " + first, "didEnd",
                                            "sessionEnded", "start " + second}));
    }
}

TEST_F(KZScriptedTest, ASessionPastItsFullSessionTimeoutEndsWith2007) {
    // Installed before the session starts, so that its time-out is measured on the clock the test
    // moves by hand.
    auto clock = Clock::installManual();
    recorder_->fullSessionTimeout = 30;
    startReceiving("slow");
    ASSERT_TRUE(recorder_->waitCall("start slow"));
    // Without this the clock could be moved before the time-out is armed, and the time skipped
    // would not count towards it.
    drainServiceQueue();
    // With a time-out of 30 s, 29 s leaves the session running; the 2 s added below make 31 and
    // end it.
    clock->advance(std::chrono::seconds(29));
    EXPECT_TRUE(service_->currentSession());
    clock->advance(std::chrono::seconds(2));
    ASSERT_TRUE(recorder_->waitEnded());
    ASSERT_TRUE(recorder_->endError);
    EXPECT_EQ(recorder_->endError->domain(), KZErrorDomain);
    EXPECT_EQ(recorder_->endError->code(), KZErrorTimeout);
    EXPECT_FALSE(service_->currentSession());
    // The phone is told as well, with the same code the delegate got.
    Dictionary end = watchStep();
    EXPECT_EQ(getOr<std::string>(end, "kz", {}), "end");
    EXPECT_EQ(getOr<int64_t>(end, "code", 0), KZErrorTimeout);
    // A session within its time-out is left to run.
    recorder_->fullSessionTimeout = 3000;
    startReceiving("quick");
    ASSERT_TRUE(recorder_->waitCall("start quick"));
    step(Dictionary{{"kz", "end"}, {"session", "quick"}, {"state", "finished"}});
    ASSERT_TRUE(recorder_->waitEnded(2));
    EXPECT_FALSE(recorder_->endError);
}

// A switch of the active phone ends the session the old one runs, before the switch is
// acknowledged.
TEST_F(KZScriptedTest, ASwitchEndsTheOldPhonesSession) {
    startReceiving("old-phone");
    ASSERT_TRUE(recorder_->waitCall("start old-phone"));
    // Pairing a second phone does not make it the active one; the session runs on until the switch
    // below.
    pair(kPhoneB);
    auto r = phone({"switch", "--id", kPhoneB});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(recorder_->waitEnded());
    ASSERT_TRUE(recorder_->endError);
    EXPECT_EQ(recorder_->endError->code(), KZErrorPairingSwitched);
    EXPECT_FALSE(service_->currentSession());
    auto calls = recorder_->calls();
    EXPECT_LT(std::find(calls.begin(), calls.end(), "sessionEnded") - calls.begin(),
              std::find(calls.begin(), calls.end(), std::string("willSwitch ") + kPhoneA + ">" + kPhoneB) -
                  calls.begin());
}

// The phone hears a change taken once the delegate has saved it, not when it arrives: a
// watch that dies before then loses nothing the phone counts as synced.
TEST_F(KZScriptedTest, AChangeIsTakenOnlyOnceItsDelegateSavedIt) {
    recorder_->holdApply = true;
    startReceiving("held");
    // Sent without step(), which would wait for the acknowledgement that must not come yet.
    auto id = link_->sendMessage(kService, Dictionary{{"kz", "change"},
                                                      {"session", "held"},
                                                      {"type", int64_t(1)},
                                                      {"data", Data{'o', 'n', 'e'}}});
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(recorder_->waitCall("apply one"));
    // The delegate already has the change here, so the silence can only come from its unfinished
    // save. The wait is short because it runs its full length when the test passes.
    EXPECT_FALSE(link_->ackFor(*id, std::chrono::milliseconds(300))) << "taken before it was saved";
    recorder_->finishHeldApply();
    auto ack = link_->ackFor(*id);
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack->ok);
    step(Dictionary{{"kz", "end"}, {"session", "held"}, {"state", "finished"}});
    ASSERT_TRUE(recorder_->waitEnded());
}

// A change of a session an earlier process ran (hopd hands on what that one never took): the
// service asks the phone for a new session and leaves the change untaken.
TEST_F(KZScriptedTest, AChangeOfASessionThatDiedWithAnEarlierProcessAsksForANewOne) {
    // No start was sent for this session, so the service does not know its identifier, just as
    // after a restart.
    auto id = link_->sendMessage(kService, Dictionary{{"kz", "change"},
                                                      {"session", "before-crash"},
                                                      {"type", int64_t(1)},
                                                      {"data", Data{'x'}}});
    ASSERT_TRUE(id.ok());
    Dictionary request = watchStep();
    EXPECT_EQ(request, (Dictionary{{"kz", "request"}, {"reset", false}}));
    // Checked after the request has arrived, so the service has already dealt with the change and
    // still not taken it.
    EXPECT_FALSE(link_->ackFor(*id, std::chrono::milliseconds(300)));
    auto calls = recorder_->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("apply", 0) == 0; }),
              0);
}

TEST_F(KZSessionTest, ASwitchOfThePhoneComesWithWillAndDidSwitch) {
    pair(kPhoneB);
    auto r = phone({"switch", "--id", kPhoneB});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string will = std::string("willSwitch ") + kPhoneA + ">" + kPhoneB;
    const std::string did = std::string("didSwitch ") + kPhoneA + ">" + kPhoneB;
    // Waits for the later of the two calls, so the copy taken next holds both.
    ASSERT_TRUE(recorder_->waitCall(did));
    auto calls = recorder_->calls();
    EXPECT_LT(std::find(calls.begin(), calls.end(), will) - calls.begin(),
              std::find(calls.begin(), calls.end(), did) - calls.begin());
}

TEST_F(KZSessionTest, ARequestTheLinkRefusesIsReportedAsAnError) {
    auto r = phone({"unpair", "--id", kPhoneA});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // hopd applies the unpairing on its own time: ask again until a request meets it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        service_->setHasChangesAvailable();
        // Each round sends a new request and gives it half a second to fail; the 20 s limit covers
        // all rounds together.
        return recorder_->waitCall("error request", std::chrono::milliseconds(500));
    }, std::chrono::seconds(20)));
    auto reported = recorder_->reported();
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->code(), hop::kHOPErrorNoDevice);
}

} // namespace
} // namespace hoptest
