#pragma once

#include "platform/accounts/ACAccountType.h"

#include <memory>
#include <set>
#include <string>

namespace platform::accounts {

// One account as the accounts file had it when read: its type, the data classes enabled on
// it and the account it belongs to, if any.
class ACAccount {
public:
    struct Fields {
        std::string identifier;
        std::string accountDescription;
        ACAccountTypeRef accountType;
        std::set<std::string> enabledDataclasses;
        std::shared_ptr<const ACAccount> parentAccount;
    };

    explicit ACAccount(Fields fields) : f_(std::move(fields)) {}

    const std::string& identifier() const { return f_.identifier; }
    const std::string& accountDescription() const { return f_.accountDescription; }
    const ACAccountTypeRef& accountType() const { return f_.accountType; }
    bool isEnabledForDataclass(const std::string& dataclass) const {
        return f_.enabledDataclasses.count(dataclass) > 0;
    }
    const std::shared_ptr<const ACAccount>& parentAccount() const { return f_.parentAccount; }

private:
    Fields f_;
};

using ACAccountRef = std::shared_ptr<const ACAccount>;

} // namespace platform::accounts
