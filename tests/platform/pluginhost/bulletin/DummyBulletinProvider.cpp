// A data provider for the bulletin host's tests, on its own copy of the bulletin framework.
// Like the activity plug-in, it publishes from its own serial queue and waits for that queue
// (sync) inside the host's calls; so a host that called it back from inside a publishing call
// would deadlock it.
//   - Every bulletin it publishes says in its context whether the host called it on the host's
//     thread ("onHostThread"); so does its display name ("Dummy feed" when it did).
//   - bulletinsWithRequestParameters: with destination bit 0x2, publishes (add, not final) a
//     bulletin of record "inside" from inside the call and answers what it published before;
//     otherwise none.
//   - handleBulletinActionResponse: runs the response context's "script", a list of
//     {"op": "add", "request": {...}, "final": bool}, {"op": "modify", "request": {...}},
//     {"op": "modifyUnlessSuppressed", "request": {...}}, {"op": "withdraw", "recordID": id},
//     {"op": "invalidate"}.
//   - Its observer (feed 366) publishes a bulletin titled "overrides <n>" for each change.
//   - Section and migration as the activity section has them; a clearing answers the latest
//     cleared date.
//   - UI triggers: "com.velbin.test.dummyfeed.Post" ("No parameters.") publishes a bulletin
//     titled by its "name" parameter (none: the address book's first name) and completes with
//     true; "com.velbin.test.dummyfeed.Refuse"
//     (no usage) completes with false and "Unsupported trigger name".
//   - Coaching, through its extended health store: each request is published as a bulletin
//     titled by its submanager, of record its uuid, whose context says whether it came on the
//     library's queue ("onLibraryQueue"); its response (failed when the request's user info
//     says "fail") is handed back and the completion published as "response delivered" or
//     "response refused <code>". A definition alert is published as "definition <id>". The
//     complication question is answered from the home screen's complication service.
//   - The script steps {"op": "timer", "seconds": s, "title": t} and {"op": "cancelTimer"}
//     schedule (again) and cancel its one timer, on its queue; when it fires it publishes
//     "timeout <t>".
//   - The script step {"op": "complication"} asks whether "com.velbin.Ringdial" is active and,
//     when the answer comes, publishes a bulletin titled "complication ON" or "OFF".
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/bulletin/PWDataProvider.h"
#include "platform/bulletin/PWDataProviderFunctions.h"
#include "platform/bulletin/PWObserver.h"
#include "platform/coaching/RGMirlExtendedHealthStore.h"
#include "platform/coaching/VGUIAddressBook.h"
#include "platform/dispatch/Queue.h"
#include "platform/homescreen/DRNPITimer.h"
#include "platform/homescreen/DRNSComplicationService.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"

#include <memory>
#include <mutex>

namespace {

using namespace platform;
using namespace platform::bulletin;

bool onHostThread() {
    return PWBulletinHost::shared().isOnHostThread();
}

constexpr const char* kPostTrigger = "com.velbin.test.dummyfeed.Post";
constexpr const char* kRefuseTrigger = "com.velbin.test.dummyfeed.Refuse";

class DummyBulletinProvider : public PWDataProvider,
                              public PWObserverDelegate,
                              public DRNSUIProvider,
                              public RGActivityCoachingAlertObserver,
                              public RGActivityAchievementDefinitionAlertObserver,
                              public RGActivitySpindraServiceProvider,
                              public std::enable_shared_from_this<DummyBulletinProvider> {
public:
    void observe() {
        observer_.setDelegate(weak_from_this());
        observer_.setObserverFeed(366);
        store_.setCoachingAlertObserver(weak_from_this());
        store_.setAchievementDefinitionAlertObserver(weak_from_this());
        store_.setSpindraServiceProvider(weak_from_this());
        auto& triggers = DRNSUITriggerRegistration::sharedInstance();
        triggers.addUIProvider(this, kPostTrigger, "No parameters.");
        triggers.addUIProvider(this, kRefuseTrigger, std::nullopt);
    }

    void requestUITriggerWithRegistration(DRNSUITriggerRegistration&, const std::string& name,
                                          const Dictionary& parameters, const std::string&,
                                          Completion completion) override {
        if (name != kPostTrigger)
            return completion(false, "Unsupported trigger name");
        const std::string* given = get<std::string>(parameters, "name");
        publishTitled(given ? *given : VGUICopyUserFirstNameFromAddressBook().value_or("no name"));
        completion(true, std::nullopt);
    }

    std::string sectionIdentifier() override { return "com.velbin.test.dummyfeed"; }
    std::string sectionDisplayName() override {
        return onHostThread() ? "Dummy feed" : "Dummy feed off the host thread";
    }
    std::vector<PWSortDescriptor> sortDescriptors() override { return {{"date", true}}; }
    PWSectionParameters sectionParameters() override { return {}; }
    PWSectionInfo defaultSectionInfo() override {
        auto info = PWSectionInfo::defaultSectionInfoForType(0);
        info.sectionID = sectionIdentifier();
        info.pushSettings = 0x36;
        return info;
    }
    bool migrateSectionInfo(PWSectionInfo& info, const std::optional<PWSectionInfo>& old) override {
        if (old && old->version != 0)
            return false;
        info.pushSettings = 0x36;
        info.version = 1;
        return true;
    }

    std::optional<std::vector<PWBulletinRequest>>
    bulletinsWithRequestParameters(const PWBulletinRequestParameters& parameters,
                                   const std::optional<Date>&) override {
        if (!(parameters.publisherDestination() & kPWPublisherDestinationAlerts))
            return std::nullopt;
        const bool host = onHostThread();
        std::vector<PWBulletinRequest> out;
        queue_->sync([&] {
            out = published_;
            PWBulletinRequest inside;
            inside.recordID = "inside";
            inside.publisherBulletinID = "inside";
            inside.setContextValue("onHostThread", host);
            PWDataProviderAddBulletin(this, inside, false);
        });
        return out;
    }

    Value clearedInfoForBulletins(const std::vector<PWBulletinRequest>& cleared,
                                  const Value&) override {
        std::optional<Date> latest;
        for (const auto& b : cleared)
            if (!latest || b.date.secondsSinceReference() > latest->secondsSinceReference())
                latest = b.date;
        return latest ? Value(*latest) : Value();
    }

    void handleBulletinActionResponse(const PWBulletinResponse& response) override {
        const Array* script = get<Array>(response.context(), "script");
        const bool host = onHostThread();
        queue_->sync([&] {
            for (const auto& step : script ? *script : Array{})
                if (const Dictionary* d = step.getIf<Dictionary>())
                    run(*d, host);
        });
    }

    void observerNoteAlertBehaviorOverridesChanged(PWObserver&, int64_t overrides) override {
        publishTitled("overrides " + std::to_string(overrides));
    }

    void showCoachingAlertRequests(const std::vector<RGCoachingAlertRequest>& requests) override {
        const bool onLibraryQueue = RGCoachingService::shared().isOnLibraryQueue();
        for (const auto& request : requests) {
            PWBulletinRequest b;
            b.title = request.submanagerIdentifier();
            b.recordID = b.publisherBulletinID = request.uuid().string();
            b.setContextValue("onLibraryQueue", onLibraryQueue);
            queue_->sync([&] { PWDataProviderAddBulletin(this, b, true); });
            auto response =
                RGCoachingAlertResponse::responseForRequest(request, request.userInfo());
            response.failed = request.userInfo().contains("fail");
            std::weak_ptr<DummyBulletinProvider> weak = weak_from_this();
            store_.coachingAlertDidCompleteWithResponse(
                response, [weak](bool ok, std::optional<Error> error) {
                    if (auto self = weak.lock())
                        self->publishTitled(ok ? std::string("response delivered")
                                               : "response refused " +
                                                     std::to_string(error ? error->code() : 0));
                });
        }
    }

    void showAchievementDefinitionAlertForIdentifier(const std::string& identifier) override {
        publishTitled("definition " + identifier);
    }

    void fetchWellnessComplicationOnCurrentClockFaceWithCompletion(
        ComplicationCompletion completion) override {
        DRNSComplicationService::sharedComplicationService().isComplicationBundleIDActive(
            "com.velbin.Ringdial",
            [completion](bool active) { completion(true, active, std::nullopt); });
    }

private:
    // A bulletin whose record and publisher identifiers are its title.
    void publishTitled(const std::string& title) {
        PWBulletinRequest note;
        note.title = title;
        note.recordID = note.publisherBulletinID = title;
        note.setContextValue("onHostThread", onHostThread());
        queue_->sync([&] { PWDataProviderAddBulletin(this, note, true); });
    }

    void askComplication() {
        std::weak_ptr<DummyBulletinProvider> weak = weak_from_this();
        DRNSComplicationService::sharedComplicationService().isComplicationBundleIDActive(
            "com.velbin.Ringdial", [weak](bool active) {
                if (auto self = weak.lock())
                    self->queue_->async([self, active] {
                        PWBulletinRequest answer;
                        answer.title = active ? "complication ON" : "complication OFF";
                        answer.recordID = answer.publisherBulletinID = answer.title;
                        PWDataProviderAddBulletin(self.get(), answer, true);
                    });
            });
    }

    // On the queue: the timer's handler runs there too.
    void startTimer(double seconds, const std::string& title) {
        if (timer_)
            timer_->cancel();
        std::weak_ptr<DummyBulletinProvider> weak = weak_from_this();
        timer_ = DRNPITimer::initWithFireInterval(
            seconds, seconds / 30, "com.velbin.test.dummyfeed", queue_, [weak, title] {
                PWBulletinRequest done;
                done.title = "timeout " + title;
                done.recordID = done.publisherBulletinID = done.title;
                if (auto self = weak.lock())
                    PWDataProviderAddBulletin(self.get(), done, true);
            });
        timer_->schedule();
    }

    void run(const Dictionary& step, bool host) {
        const std::string op = getOr<std::string>(step, "op", "");
        const Dictionary* r = get<Dictionary>(step, "request");
        PWBulletinRequest request = PWBulletinRequest::fromDictionary(r ? *r : Dictionary{});
        request.setContextValue("onHostThread", host);
        if (op == "add") {
            published_.push_back(request);
            PWDataProviderAddBulletin(this, request, getOr<bool>(step, "final", true));
        } else if (op == "modify") {
            PWDataProviderModifyBulletin(this, request);
        } else if (op == "modifyUnlessSuppressed") {
            if (!PWBulletinHost::shared().areModifiesSuppressedForRecordID(request.recordID))
                PWDataProviderModifyBulletin(this, request);
        } else if (op == "withdraw") {
            std::string id = getOr<std::string>(step, "recordID", "");
            std::erase_if(published_, [&](const PWBulletinRequest& b) { return b.recordID == id; });
            PWDataProviderWithdrawBulletinsWithRecordID(this, id);
        } else if (op == "invalidate") {
            PWDataProviderInvalidateBulletins(this);
        } else if (op == "timer") {
            startTimer(getOr<double>(step, "seconds", 0), getOr<std::string>(step, "title", ""));
        } else if (op == "cancelTimer") {
            if (timer_)
                timer_->cancel();
        } else if (op == "complication") {
            askComplication();
        }
    }

    std::shared_ptr<dispatch::Queue> queue_ =
        dispatch::Queue::serial("com.velbin.test.dummyfeed.bulletinQueue");
    std::vector<PWBulletinRequest> published_;
    PWObserver observer_;
    RGMirlExtendedHealthStore store_;
    std::shared_ptr<DRNPITimer> timer_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* DummyBulletinProviderCreate() {
    // Kept for the life of the process, as the host keeps its principal object.
    static auto* held =
        new std::shared_ptr<DummyBulletinProvider>(std::make_shared<DummyBulletinProvider>());
    (*held)->observe();
    return static_cast<PWDataProvider*>(held->get());
}
