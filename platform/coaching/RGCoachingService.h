#pragma once

#include "platform/coaching/RGActivityAchievementDefinitionAlertObserver.h"
#include "platform/coaching/RGActivityCoachingAlertObserver.h"
#include "platform/coaching/RGActivitySpindraServiceProvider.h"
#include "platform/coaching/RGCoachingAlertResponse.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The health services library's far end of the extended health store: it keeps the observers
// the store was given, delivers what a test drives (coaching requests, achievement-definition
// alerts, the complication question) from the library's own queue, never the caller's, and
// records the responses handed back, completing each as scripted (success until a failure is
// scripted).
//
// One a process: a host exports kRGCoachingServiceSymbol, and shared() answers the host's
// service wherever this library was linked. Its operations are virtual so that they run the
// host's code. Safe from any thread.
inline constexpr const char* kRGCoachingServiceSymbol = "velbin_coaching_service";
inline constexpr const char* kRGCoachingLibraryQueue = "com.velbin.healthservices.coaching";

class RGCoachingService {
public:
    using ResponseCompletion = std::function<void(bool, std::optional<platform::Error>)>;

    static RGCoachingService& shared();
    RGCoachingService();
    virtual ~RGCoachingService() = default;

    virtual void setCoachingAlertObserver(std::weak_ptr<RGActivityCoachingAlertObserver> observer);
    virtual void setAchievementDefinitionAlertObserver(
        std::weak_ptr<RGActivityAchievementDefinitionAlertObserver> observer);
    virtual void
    setSpindraServiceProvider(std::weak_ptr<RGActivitySpindraServiceProvider> provider);

    virtual void coachingAlertDidCompleteWithResponse(const RGCoachingAlertResponse& response,
                                                      ResponseCompletion completion);

    // False when there is no one to tell; otherwise told later, on the library's queue.
    virtual bool showCoachingAlertRequests(std::vector<RGCoachingAlertRequest> requests);
    virtual bool showAchievementDefinitionAlertForIdentifier(std::string identifier);
    virtual bool fetchWellnessComplicationOnCurrentClockFace(
        RGActivitySpindraServiceProvider::ComplicationCompletion completion);

    // Null: responses complete with success from now on.
    virtual void setResponseFailure(std::optional<platform::Error> failure);
    // The responses handed back, as dictionaries, in order.
    virtual platform::Array responses() const;
    // The library's scriptable answers (recommender, typical-day model, localizer, address
    // book), by key; set replaces them all.
    virtual platform::Value fixture(const std::string& key) const;
    virtual void setFixtures(platform::Dictionary fixtures);

    // Whether the caller runs on the library's queue: a plug-in's own copy of the dispatch
    // library cannot tell.
    virtual bool isOnLibraryQueue() const;

private:
    std::shared_ptr<platform::dispatch::Queue> queue_;
    mutable std::mutex mutex_;
    std::weak_ptr<RGActivityCoachingAlertObserver> coachingObserver_;
    std::weak_ptr<RGActivityAchievementDefinitionAlertObserver> definitionObserver_;
    std::weak_ptr<RGActivitySpindraServiceProvider> spindraProvider_;
    std::optional<platform::Error> failure_;
    platform::Array responses_;
    platform::Dictionary fixtures_;
};
