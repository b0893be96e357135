#pragma once

#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::pluginhost::accounts {

inline constexpr const char* kAccountsHostLabel = "com.velbin.accountshost";
inline constexpr const char* kAccountsHostControlService = "com.velbin.test.accountshost";

// The accounts host's control service: edits of the accounts file and the questions the
// accounts daemon asks the data-class owner. An action travels as {"type": integer,
// "destructive": boolean}; a list of none is an owner with no choice to offer. An account or
// change that is not there is an error and asks nothing.
struct AccountsHostProtocol {
    static constexpr std::string_view name = "AccountsHostProtocol";
    using SetAccounts = tube::Endpoint<"setAccounts:withReply:", tube::Args<Dictionary>,
                                       tube::Returns<tube::MaybeError>>;
    using SetDataclassEnabled =
        tube::Endpoint<"setDataclass:enabled:forAccount:withReply:",
                       tube::Args<std::string, bool, std::string>, tube::Returns<tube::MaybeError>>;
    using Dataclasses = tube::Endpoint<"dataclassesWithReply:", tube::Args<>, tube::Returns<Array>>;
    // The change: "adding", "deleting", "enabling" or "disabling".
    using Actions = tube::Endpoint<"actionsForChange:account:dataclass:withReply:",
                                   tube::Args<std::string, std::string, std::string>,
                                   tube::Returns<std::optional<Array>, tube::MaybeError>>;
    // The children by identifier.
    using Perform = tube::Endpoint<"performAction:account:children:dataclass:withReply:",
                                   tube::Args<Dictionary, std::string, Array, std::string>,
                                   tube::Returns<bool, tube::MaybeError>>;
    using endpoints =
        tube::Endpoints<SetAccounts, SetDataclassEnabled, Dataclasses, Actions, Perform>;
};

} // namespace platform::pluginhost::accounts
