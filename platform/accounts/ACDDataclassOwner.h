#pragma once

#include "platform/accounts/ACAccount.h"
#include "platform/accounts/ACDataclassAction.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::accounts {

// What the accounts host asks the plug-in that owns some data classes. The plug-in's entry
// point ("<principal class>Create") returns its principal object as a pointer to this
// interface. The host asks one question at a time, from its own threads.
class ACDDataclassOwner {
public:
    using Actions = std::optional<std::vector<ACDataclassAction>>; // none: no choice to offer

    virtual ~ACDDataclassOwner() = default;

    virtual std::vector<std::string> dataclasses() const = 0;
    virtual Actions actionsForAddingAccount(const ACAccountRef& account,
                                            const std::string& dataclass) = 0;
    virtual Actions actionsForDeletingAccount(const ACAccountRef& account,
                                              const std::string& dataclass) = 0;
    virtual Actions actionsForEnablingDataclassOnAccount(const ACAccountRef& account,
                                                         const std::string& dataclass) = 0;
    virtual Actions actionsForDisablingDataclassOnAccount(const ACAccountRef& account,
                                                          const std::string& dataclass) = 0;
    // True on success.
    virtual bool performAction(const ACDataclassAction& action, const ACAccountRef& account,
                               const std::vector<ACAccountRef>& children,
                               const std::string& dataclass) = 0;
};

} // namespace platform::accounts
