#include "platform/coaching/RGCoachingService.h"

#include <dlfcn.h>

using platform::Array;
using platform::Error;

RGCoachingService& RGCoachingService::shared() {
    static auto* service = [] {
        using HostFunction = void* (*)();
        if (auto f =
                reinterpret_cast<HostFunction>(::dlsym(RTLD_DEFAULT, kRGCoachingServiceSymbol)))
            return static_cast<RGCoachingService*>(f());
        return new RGCoachingService;
    }();
    return *service;
}

RGCoachingService::RGCoachingService()
    : queue_(platform::dispatch::Queue::serial(kRGCoachingLibraryQueue)) {}

void RGCoachingService::setCoachingAlertObserver(
    std::weak_ptr<RGActivityCoachingAlertObserver> observer) {
    std::lock_guard lock(mutex_);
    coachingObserver_ = std::move(observer);
}

void RGCoachingService::setAchievementDefinitionAlertObserver(
    std::weak_ptr<RGActivityAchievementDefinitionAlertObserver> observer) {
    std::lock_guard lock(mutex_);
    definitionObserver_ = std::move(observer);
}

void RGCoachingService::setSpindraServiceProvider(
    std::weak_ptr<RGActivitySpindraServiceProvider> provider) {
    std::lock_guard lock(mutex_);
    spindraProvider_ = std::move(provider);
}

void RGCoachingService::coachingAlertDidCompleteWithResponse(
    const RGCoachingAlertResponse& response, ResponseCompletion completion) {
    std::optional<Error> failure;
    {
        std::lock_guard lock(mutex_);
        responses_.push_back(response.dictionary());
        failure = failure_;
    }
    if (completion)
        queue_->async(
            [completion = std::move(completion), failure] { completion(!failure, failure); });
}

bool RGCoachingService::showCoachingAlertRequests(std::vector<RGCoachingAlertRequest> requests) {
    std::shared_ptr<RGActivityCoachingAlertObserver> observer;
    {
        std::lock_guard lock(mutex_);
        observer = coachingObserver_.lock();
    }
    if (!observer)
        return false;
    queue_->async([observer, requests = std::move(requests)] {
        observer->showCoachingAlertRequests(requests);
    });
    return true;
}

bool RGCoachingService::showAchievementDefinitionAlertForIdentifier(std::string identifier) {
    std::shared_ptr<RGActivityAchievementDefinitionAlertObserver> observer;
    {
        std::lock_guard lock(mutex_);
        observer = definitionObserver_.lock();
    }
    if (!observer)
        return false;
    queue_->async([observer, identifier = std::move(identifier)] {
        observer->showAchievementDefinitionAlertForIdentifier(identifier);
    });
    return true;
}

bool RGCoachingService::fetchWellnessComplicationOnCurrentClockFace(
    RGActivitySpindraServiceProvider::ComplicationCompletion completion) {
    std::shared_ptr<RGActivitySpindraServiceProvider> provider;
    {
        std::lock_guard lock(mutex_);
        provider = spindraProvider_.lock();
    }
    if (!provider)
        return false;
    queue_->async([provider, completion = std::move(completion)] {
        provider->fetchWellnessComplicationOnCurrentClockFaceWithCompletion(completion);
    });
    return true;
}

void RGCoachingService::setResponseFailure(std::optional<Error> failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
}

Array RGCoachingService::responses() const {
    std::lock_guard lock(mutex_);
    return responses_;
}

platform::Value RGCoachingService::fixture(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = fixtures_.find(key);
    return it == fixtures_.end() ? platform::Value() : it->second;
}

void RGCoachingService::setFixtures(platform::Dictionary fixtures) {
    std::lock_guard lock(mutex_);
    fixtures_ = std::move(fixtures);
}

bool RGCoachingService::isOnLibraryQueue() const {
    return queue_->isCurrent();
}
