/*
 * Keeps a list of providers in order of registration and routes each request to one of them by
 * trigger name. A mutex guards the list, but the provider itself is called after it is released.
 * Providers are held as raw pointers, so the list does not keep them alive.
 */
#include "platform/homescreen/DRNSUITriggerRegistration.h"

#include <algorithm>
#include <dlfcn.h>

using platform::Array;
using platform::Dictionary;

DRNSUITriggerRegistration& DRNSUITriggerRegistration::sharedInstance() {
    static auto* registration = [] {
        using HostFunction = void* (*)();
        if (auto f = reinterpret_cast<HostFunction>(
                ::dlsym(RTLD_DEFAULT, kDRNSUITriggerRegistrationSymbol)))
            return static_cast<DRNSUITriggerRegistration*>(f());
        return new DRNSUITriggerRegistration;
    }();
    return *registration;
}

void DRNSUITriggerRegistration::addUIProvider(DRNSUIProvider* provider,
                                              const std::string& triggerName,
                                              const std::optional<std::string>& englishUsage) {
    std::lock_guard lock(mutex_);
    // Appended without a check for duplicates: the same provider and name added twice is listed
    // twice.
    entries_.push_back({provider, triggerName, englishUsage});
}

void DRNSUITriggerRegistration::removeUIProvider(DRNSUIProvider* provider,
                                                 const std::string& triggerName) {
    std::lock_guard lock(mutex_);
    // Removes every entry with both this provider and this name. If A and then B registered "x",
    // requests reach B; once B is removed they reach A again.
    std::erase_if(entries_,
                  [&](const Entry& e) { return e.provider == provider && e.name == triggerName; });
}

Array DRNSUITriggerRegistration::registeredTriggers() const {
    std::lock_guard lock(mutex_);
    Array out;
    for (const auto& e : entries_) {
        Dictionary d{{"name", e.name}};
        if (e.usage)
            d["englishUsage"] = *e.usage;
        out.push_back(std::move(d));
    }
    return out;
}

void DRNSUITriggerRegistration::requestUITrigger(const std::string& triggerName,
                                                 const Dictionary& parameters,
                                                 const std::string& reason,
                                                 DRNSUIProvider::Completion completion) {
    DRNSUIProvider* provider = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Searched from the back, so the newest entry for the name is met first.
        auto it = std::find_if(entries_.rbegin(), entries_.rend(),
                               [&](const Entry& e) { return e.name == triggerName; });
        if (it != entries_.rend())
            provider = it->provider;
    }
    // Without a provider the completion runs inside this call, on the caller's thread.
    if (!provider) {
        if (completion)
            completion(false, "No provider for " + triggerName);
        return;
    }
    // With the lock released, the provider can add or remove triggers from inside the request. An
    // empty completion reaches it as it is.
    provider->requestUITriggerWithRegistration(*this, triggerName, parameters, reason,
                                               std::move(completion));
}
