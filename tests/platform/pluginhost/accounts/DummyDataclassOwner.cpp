// A data-class owner for the accounts host's tests. It answers from the accounts it is given,
// so a test sees the host pass its questions, accounts and children through:
//   adding or enabling: nothing when the account's type does not sync the data class; [1]
//     when the data class is on; otherwise [4, destructive 6, 0];
//   deleting or disabling: nothing for a child account; otherwise [destructive 3, 0];
//   performing: success for any action but 0 when every child given belongs to the account.
#include "platform/accounts/ACDDataclassOwner.h"
#include "platform/accounts/AccountConstants.h"

#include <algorithm>

namespace {

using namespace platform::accounts;

class DummyDataclassOwner : public ACDDataclassOwner {
public:
    std::vector<std::string> dataclasses() const override {
        return {kAccountDataclassCalendars, kAccountDataclassReminders};
    }
    Actions actionsForAddingAccount(const ACAccountRef& account,
                                    const std::string& dataclass) override {
        if (!account->accountType()->syncsDataclass(dataclass))
            return std::nullopt;
        if (account->isEnabledForDataclass(dataclass))
            return std::vector{ACDataclassAction::actionWithType(1)};
        return std::vector{ACDataclassAction::actionWithType(4),
                           ACDataclassAction::destructiveActionWithType(6),
                           ACDataclassAction::actionWithType(0)};
    }
    Actions actionsForDeletingAccount(const ACAccountRef& account, const std::string&) override {
        if (account->parentAccount())
            return std::nullopt;
        return std::vector{ACDataclassAction::destructiveActionWithType(3),
                           ACDataclassAction::actionWithType(0)};
    }
    Actions actionsForEnablingDataclassOnAccount(const ACAccountRef& account,
                                                 const std::string& dataclass) override {
        return actionsForAddingAccount(account, dataclass);
    }
    Actions actionsForDisablingDataclassOnAccount(const ACAccountRef& account,
                                                  const std::string& dataclass) override {
        return actionsForDeletingAccount(account, dataclass);
    }
    bool performAction(const ACDataclassAction& action, const ACAccountRef& account,
                       const std::vector<ACAccountRef>& children, const std::string&) override {
        return action.type() != 0 &&
               std::all_of(children.begin(), children.end(), [&](const ACAccountRef& c) {
                   return c->parentAccount() &&
                          c->parentAccount()->identifier() == account->identifier();
               });
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* DummyDataclassOwnerCreate() {
    return static_cast<ACDDataclassOwner*>(new DummyDataclassOwner);
}
