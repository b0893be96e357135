/*
 * Keeps the set of active bundle identifiers behind a mutex and answers queries from it through a
 * completion. The shared instance is settled on first use and stays for the life of the process.
 */
#include "platform/homescreen/DRNSComplicationService.h"

#include "platform/dispatch/Queue.h"

#include <dlfcn.h>

DRNSComplicationService& DRNSComplicationService::sharedComplicationService() {
    static auto* service = [] {
        using HostFunction = void* (*)();
        // The cast back from void* is unchecked, so the host's function must return a pointer that
        // was a DRNSComplicationService* when converted.
        if (auto f = reinterpret_cast<HostFunction>(
                ::dlsym(RTLD_DEFAULT, kDRNSComplicationServiceSymbol)))
            return static_cast<DRNSComplicationService*>(f());
        return new DRNSComplicationService;
    }();
    return *service;
}

void DRNSComplicationService::isComplicationBundleIDActive(const std::string& bundleID,
                                                           std::function<void(bool)> completion) {
    if (!completion)
        return;
    static auto answers = platform::dispatch::Queue::serial("com.velbin.homescreen.complications");
    // Read at the time of the call: a fixture change made before the completion runs does not
    // alter its answer.
    const bool active = isActive(bundleID);
    answers->async([completion = std::move(completion), active] { completion(active); });
}

void DRNSComplicationService::setComplicationActiveForFixture(const std::string& bundleID,
                                                              bool active) {
    std::lock_guard lock(mutex_);
    if (active)
        active_.insert(bundleID);
    else
        active_.erase(bundleID);
}

bool DRNSComplicationService::isActive(const std::string& bundleID) const {
    std::lock_guard lock(mutex_);
    return active_.contains(bundleID);
}
