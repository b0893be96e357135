#include "platform/pluginhost/accounts/AccountsHostService.h"

#include "platform/accounts/ACAccountsFile.h"
#include "platform/pluginhost/HostControl.h"
#include "platform/pluginhost/accounts/AccountsHostProtocol.h"

namespace platform::pluginhost::accounts {

using namespace platform::accounts;
using P = AccountsHostProtocol;

namespace {

constexpr const char* kDomain = "AccountsHostErrorDomain";

Error notThere(const std::string& what) {
    return Error::withDescription(kDomain, 1, what);
}

std::optional<Array> encode(const ACDDataclassOwner::Actions& actions) {
    if (!actions)
        return std::nullopt;
    Array out;
    for (const auto& a : *actions)
        out.push_back(Dictionary{{"type", int64_t(a.type())}, {"destructive", a.isDestructive()}});
    return out;
}

std::optional<ACDataclassAction> decodeAction(const Dictionary& d) {
    auto type = get<int64_t>(d, "type");
    if (!type)
        return std::nullopt;
    return getOr<bool>(d, "destructive", false)
               ? ACDataclassAction::destructiveActionWithType(int(*type))
               : ACDataclassAction::actionWithType(int(*type));
}

using Question = ACDDataclassOwner::Actions (ACDDataclassOwner::*)(const ACAccountRef&,
                                                                   const std::string&);

const Question* questionFor(const std::string& change) {
    static const std::pair<const char*, Question> kQuestions[] = {
        {"adding", &ACDDataclassOwner::actionsForAddingAccount},
        {"deleting", &ACDDataclassOwner::actionsForDeletingAccount},
        {"enabling", &ACDDataclassOwner::actionsForEnablingDataclassOnAccount},
        {"disabling", &ACDDataclassOwner::actionsForDisablingDataclassOnAccount},
    };
    for (const auto& [name, question] : kQuestions)
        if (change == name)
            return &question;
    return nullptr;
}

// The children by identifier; none when one is not there.
std::optional<std::vector<ACAccountRef>> childrenNamed(const ACAccountStore& store,
                                                       const Array& names) {
    std::vector<ACAccountRef> out;
    for (const auto& name : names) {
        auto child = name.isString() ? store.accountWithIdentifier(name.asString()) : nullptr;
        if (!child)
            return std::nullopt;
        out.push_back(child);
    }
    return out;
}

} // namespace

tube::Service AccountsHostService::make(ACDDataclassOwner& owner, ACAccountStore store,
                                        std::shared_ptr<dispatch::Queue> queue) {
    const char* need = kPluginHostControlEntitlement;
    ACAccountsFile file(store.path());
    auto* o = &owner;
    return tube::service<P>(
        tube::row<P::SetAccounts>(need, queue,
                                  [file](const tube::Caller&, Dictionary contents, auto reply) {
                                      auto status = file.replace(contents);
                                      reply(status ? tube::MaybeError() : status.error());
                                  }),
        tube::row<P::SetDataclassEnabled>(need, queue,
                                          [file](const tube::Caller&, std::string dataclass,
                                                 bool enabled, std::string account, auto reply) {
                                              auto status = file.setDataclassEnabled(
                                                  account, dataclass, enabled);
                                              reply(status ? tube::MaybeError() : status.error());
                                          }),
        tube::row<P::Dataclasses>(need, queue,
                                  [o](const tube::Caller&, auto reply) {
                                      Array out;
                                      for (const auto& d : o->dataclasses())
                                          out.push_back(d);
                                      reply(out);
                                  }),
        tube::row<P::Actions>(need, queue,
                              [o, store](const tube::Caller&, std::string change, std::string id,
                                         std::string dataclass, auto reply) {
                                  const Question* question = questionFor(change);
                                  auto account = store.accountWithIdentifier(id);
                                  if (!question || !account)
                                      return reply(std::nullopt,
                                                   notThere(question ? "no account " + id
                                                                     : "no change " + change));
                                  reply(encode((o->**question)(account, dataclass)), std::nullopt);
                              }),
        tube::row<P::Perform>(
            need, queue,
            [o, store](const tube::Caller&, Dictionary action, std::string id, Array children,
                       std::string dataclass, auto reply) {
                auto chosen = decodeAction(action);
                auto account = store.accountWithIdentifier(id);
                auto kids = childrenNamed(store, children);
                if (!chosen || !account || !kids)
                    return reply(false, notThere("no such action, account or child"));
                reply(o->performAction(*chosen, account, *kids, dataclass), std::nullopt);
            }));
}

} // namespace platform::pluginhost::accounts
