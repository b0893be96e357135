#pragma once

#include "platform/foundation/Value.h"
#include "platform/homescreen/DRNSUIProvider.h"

#include <mutex>
#include <string>
#include <vector>

// The home screen's UI triggers: providers register by name (with an English usage text, or
// none), and a test harness requests a trigger by name; the request reaches the provider
// registered last under that name, and its completion comes back to the requester.
//
// One a process: a host exports kDRNSUITriggerRegistrationSymbol (a C function answering its
// registration), and sharedInstance() answers it wherever this library was linked, so that a
// plug-in's providers register with the host's. Its operations are virtual so that they run
// the host's code. A provider unregisters before it goes. Safe from any thread.
//
// Triggers are a test aid that anyone who can reach the facility may fire: providers register
// theirs on every install, not only on internal ones, and the facility does not ask which.
inline constexpr const char* kDRNSUITriggerRegistrationSymbol = "velbin_homescreen_ui_triggers";

class DRNSUITriggerRegistration {
public:
    static DRNSUITriggerRegistration& sharedInstance();
    virtual ~DRNSUITriggerRegistration() = default;

    virtual void addUIProvider(DRNSUIProvider* provider, const std::string& triggerName,
                               const std::optional<std::string>& englishUsage);
    virtual void removeUIProvider(DRNSUIProvider* provider, const std::string& triggerName);

    // [{"name": text, "englishUsage": text (absent: none)}...] in order of registration.
    virtual platform::Array registeredTriggers() const;
    // A name nobody registered completes with false and "No provider for <name>".
    virtual void requestUITrigger(const std::string& triggerName,
                                  const platform::Dictionary& parameters, const std::string& reason,
                                  DRNSUIProvider::Completion completion);

private:
    struct Entry {
        DRNSUIProvider* provider;
        std::string name;
        std::optional<std::string> usage;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
