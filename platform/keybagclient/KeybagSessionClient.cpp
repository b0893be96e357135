#include "platform/keybagclient/KeybagSessionClient.h"

#include "platform/keybagclient/KeybagServiceCalls.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"

#include <future>
#include <memory>
#include <tuple>

namespace {

using namespace platform::keybagclient;
using platform::Error;
using Calls = KeybagServiceCalls;

Error unreachable(const std::string& what) {
    return Error::withDescription(kQLVErrorDomain, kQLVErrorUnreachable, what + " unreachable");
}

// One call on a connection of its own, waited for: its values, or none when the daemon
// could not be asked.
template <class E, class Value>
std::optional<std::tuple<std::optional<Value>, platform::tube::MaybeError>> callDaemon() {
    using Answer = std::tuple<std::optional<Value>, platform::tube::MaybeError>;
    auto connection = platform::tube::Connection::create(kKeybagServiceName);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    auto answered = std::make_shared<std::promise<std::optional<Answer>>>();
    platform::tube::Proxy<Calls>(connection)
        .call<E>(
            [answered](std::optional<Value> value, platform::tube::MaybeError error) {
                answered->set_value(Answer(std::move(value), std::move(error)));
            },
            [answered](const Error&) { answered->set_value(std::nullopt); });
    auto answer = answered->get_future().get();
    connection->cancel();
    return answer;
}

} // namespace

std::optional<platform::Dictionary> QLVUserTypeDeviceMode(const platform::Dictionary*,
                                                          platform::Error* error) {
    uint32_t flags = 0;
    if (platform::simkernel::hostGetMultiuserConfigFlags(&flags) != kDKReturnSuccess) {
        platform::setError(error, unreachable("kernel"));
        return std::nullopt;
    }
    bool multiUser = flags & platform::simkernel::kMultiuserModeFlag;
    return platform::Dictionary{
        {kQLVDeviceModeKey, multiUser ? kQLVDeviceModeMultiUser : kQLVDeviceModeSingleUser}};
}

bool QLVUserSessionIsSigninPane(const platform::Dictionary*, platform::Error* error) {
    auto answer = callDaemon<Calls::ForegroundUserSessionAttributes, platform::Dictionary>();
    if (!answer) {
        platform::setError(error, unreachable("keybag service"));
        return false;
    }
    auto& [record, failure] = *answer;
    if (failure || !record) {
        platform::setError(error, failure ? *failure : unreachable("foreground session"));
        return false;
    }
    auto uid = record->find("QLVUserSessionID");
    return uid != record->end() && uid->second.isInteger() &&
           uid->second.asInt() == kQLVSigninPaneUID;
}

int QLVKeyBagKeyStashLoad() {
    auto answer = callDaemon<Calls::StashLoad, platform::Data>();
    if (!answer)
        return int(kQLVErrorUnreachable);
    const platform::tube::MaybeError& failure = std::get<1>(*answer);
    if (failure)
        return failure->code() != 0 ? int(failure->code()) : int(kQLVErrorUnreachable);
    return 0;
}
