#include "platform/accounts/ACAccountStore.h"

#include "platform/accounts/ACLogSystem.h"
#include "platform/accounts/AccountConstants.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

#include <map>
#include <optional>

namespace platform::accounts {

namespace {

// Every element a string, else none.
std::optional<std::vector<std::string>> strings(const Value* v) {
    if (!v || !v->isArray())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : v->asArray()) {
        if (!e.isString())
            return std::nullopt;
        out.push_back(e.asString());
    }
    return out;
}

const Array& entries(const Dictionary& file, const char* key) {
    static const Array none;
    const Array* a = get<Array>(file, key);
    if (!a && file.contains(key))
        ACLogSystem().error("Accounts file: \"%{public}s\" is not a list", std::string(key));
    return a ? *a : none;
}

ACAccountTypeRef typeFrom(const Value& entry) {
    const Dictionary* d = entry.getIf<Dictionary>();
    const std::string* id = d ? get<std::string>(*d, "Identifier") : nullptr;
    auto syncable = d ? strings(get<Value>(*d, "SyncableDataclasses")) : std::nullopt;
    if (!id || !syncable) {
        ACLogSystem().error("Accounts file: account type left out: %{public}s",
                            entry.description());
        return nullptr;
    }
    return std::make_shared<ACAccountType>(*id, std::move(*syncable));
}

// An account entry read as far as it goes without its parent.
struct Pending {
    ACAccount::Fields fields;
    std::optional<std::string> parent;
};

std::optional<Pending> accountFrom(const Value& entry,
                                   const std::map<std::string, ACAccountTypeRef>& types) {
    const Dictionary* d = entry.getIf<Dictionary>();
    const std::string* id = d ? get<std::string>(*d, "Identifier") : nullptr;
    const std::string* type = d ? get<std::string>(*d, "AccountType") : nullptr;
    const std::string* text = d ? get<std::string>(*d, "AccountDescription") : nullptr;
    const Value* enabled = d ? get<Value>(*d, "EnabledDataclasses") : nullptr;
    const Value* parent = d ? get<Value>(*d, "ParentAccount") : nullptr;
    auto enabledList = enabled ? strings(enabled) : std::optional<std::vector<std::string>>({});
    auto known = type ? types.find(*type) : types.end();
    if (!id || known == types.end() || !text || !enabledList || (parent && !parent->isString())) {
        ACLogSystem().error("Accounts file: account left out: %{public}s", entry.description());
        return std::nullopt;
    }
    Pending p;
    p.fields = {*id, *text, known->second,
                std::set<std::string>(enabledList->begin(), enabledList->end()), nullptr};
    if (parent)
        p.parent = parent->asString();
    return p;
}

// Parents first; an account whose parent never appears (missing, or a loop) is left out.
std::vector<ACAccountRef> linkParents(std::vector<Pending> pending) {
    std::vector<ACAccountRef> out;
    std::map<std::string, ACAccountRef> made;
    for (bool progress = true; progress && !pending.empty();) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            auto parent = it->parent ? made.find(*it->parent) : made.end();
            if (it->parent && parent == made.end()) {
                ++it;
                continue;
            }
            if (parent != made.end())
                it->fields.parentAccount = parent->second;
            auto account = std::make_shared<ACAccount>(std::move(it->fields));
            made.emplace(account->identifier(), account);
            out.push_back(account);
            it = pending.erase(it);
            progress = true;
        }
    }
    for (const auto& p : pending)
        ACLogSystem().error("Accounts file: account %{public}s left out: no parent %{public}s",
                            p.fields.identifier, *p.parent);
    return out;
}

} // namespace

ACAccountStore::ACAccountStore() : path_(DevicePath(kAccountsDevicePath)) {}

ACAccountStore::Contents ACAccountStore::read() const {
    Contents out;
    auto file = readPropertyListFile(path_);
    if (!file || !file->isDictionary()) {
        if (file)
            ACLogSystem().error("Accounts file %{public}s: not a dictionary", path_);
        return out;
    }
    std::map<std::string, ACAccountTypeRef> types;
    for (const auto& entry : entries(file->asDictionary(), "AccountTypes"))
        if (auto type = typeFrom(entry); type && types.emplace(type->identifier(), type).second)
            out.types.push_back(type);
    std::vector<Pending> pending;
    for (const auto& entry : entries(file->asDictionary(), "Accounts"))
        if (auto p = accountFrom(entry, types))
            pending.push_back(std::move(*p));
    out.accounts = linkParents(std::move(pending));
    return out;
}

std::vector<ACAccountTypeRef> ACAccountStore::allAccountTypes() const {
    return read().types;
}

ACAccountTypeRef
ACAccountStore::accountTypeWithAccountTypeIdentifier(const std::string& identifier) const {
    for (const auto& type : read().types)
        if (type->identifier() == identifier)
            return type;
    return nullptr;
}

std::vector<ACAccountRef>
ACAccountStore::accountsWithAccountType(const ACAccountTypeRef& type) const {
    std::vector<ACAccountRef> out;
    for (const auto& account : read().accounts)
        if (type && account->accountType()->identifier() == type->identifier())
            out.push_back(account);
    return out;
}

std::vector<ACAccountRef> ACAccountStore::allAccounts() const {
    return read().accounts;
}

ACAccountRef ACAccountStore::accountWithIdentifier(const std::string& identifier) const {
    for (const auto& account : read().accounts)
        if (account->identifier() == identifier)
            return account;
    return nullptr;
}

std::vector<ACAccountRef>
ACAccountStore::childAccountsForAccount(const ACAccountRef& account) const {
    std::vector<ACAccountRef> out;
    for (const auto& candidate : read().accounts)
        if (account && candidate->parentAccount() &&
            candidate->parentAccount()->identifier() == account->identifier())
            out.push_back(candidate);
    return out;
}

} // namespace platform::accounts
