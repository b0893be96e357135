#pragma once

#include "platform/accounts/ACAccount.h"
#include "platform/accounts/ACAccountType.h"

#include <string>
#include <vector>

namespace platform::accounts {

// The device's accounts, read from the accounts file at each question, so that an edit of
// the file shows at the next one. The file is outside input: an entry of the wrong shape
// (a missing or mistyped field, an unknown type, a parent that is not there) is left out
// and logged; a missing or unreadable file has no accounts.
//
// The file: {"AccountTypes": [{"Identifier", "SyncableDataclasses": [...]}],
//            "Accounts": [{"Identifier", "AccountType", "AccountDescription",
//                          "EnabledDataclasses": [...] (optional), "ParentAccount" (optional)}]}
class ACAccountStore {
public:
    // The device's file (kAccountsDevicePath under the root).
    ACAccountStore();
    explicit ACAccountStore(std::string hostPath) : path_(std::move(hostPath)) {}

    const std::string& path() const { return path_; }

    std::vector<ACAccountTypeRef> allAccountTypes() const;
    ACAccountTypeRef accountTypeWithAccountTypeIdentifier(const std::string& identifier) const;
    std::vector<ACAccountRef> accountsWithAccountType(const ACAccountTypeRef& type) const;
    std::vector<ACAccountRef> allAccounts() const;
    ACAccountRef accountWithIdentifier(const std::string& identifier) const;
    // The accounts whose parent is `account`.
    std::vector<ACAccountRef> childAccountsForAccount(const ACAccountRef& account) const;

private:
    struct Contents {
        std::vector<ACAccountTypeRef> types;
        std::vector<ACAccountRef> accounts;
    };
    Contents read() const;

    std::string path_;
};

} // namespace platform::accounts
