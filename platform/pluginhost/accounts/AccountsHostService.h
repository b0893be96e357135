#pragma once

#include "platform/accounts/ACAccountStore.h"
#include "platform/accounts/ACDDataclassOwner.h"
#include "platform/dispatch/Queue.h"
#include "platform/tube/Service.h"

#include <memory>

namespace platform::pluginhost::accounts {

// The control service over a loaded data-class owner: every request runs on one serial queue,
// so the owner is asked one question at a time, as the accounts daemon asks. Each question
// reads the accounts file afresh, so an edit shows at the next one.
class AccountsHostService {
public:
    static tube::Service make(platform::accounts::ACDDataclassOwner& owner,
                              platform::accounts::ACAccountStore store,
                              std::shared_ptr<dispatch::Queue> queue);
};

} // namespace platform::pluginhost::accounts
