#include "platform/accounts/ACLogSystem.h"

namespace platform::accounts {

const log::Logger& ACLogSystem() {
    static const auto* logger = new log::Logger("com.velbin.accounts", "system");
    return *logger;
}

} // namespace platform::accounts
