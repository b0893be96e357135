// purge_test_registrant <registration>...: registers one purge service per argument and serves
// them.
//   urgency:NAME                 the urgency form (purgeable, purge and notification
//                                callbacks), default entitlement
//   callback:NAME[:ENT,ENT...]   the request form, with those required entitlements (none:
//                                no list in the registration info)
// Every answer says which registration and callback made it, what the callback got, and how
// many callbacks the process has run (this one included); the urgency form also carries the
// last notification it was handed. Prints "ready" once every name is served.
#include "platform/dispatch/RunLoop.h"
#include "platform/purge/HoardpurgeKeys.h"
#include "platform/purge/HoardpurgeRegister.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace purge = platform::purge;
using platform::Dictionary;

namespace {

std::atomic<int64_t> callbacks{0};
std::mutex notificationMutex;
Dictionary lastNotification;

purge::HoardpurgeUrgencyCallback urgencyAnswer(const std::string& name, const char* callback) {
    return [name, callback](int64_t urgency, const Dictionary& info) {
        Dictionary answer{{"registration", name},       {"callback", callback},
                          {"urgency", urgency},         {"info", info},
                          {"pid", int64_t(::getpid())}, {"callbacks", ++callbacks}};
        if (auto volume = platform::get<std::string>(info, purge::kHoardpurgeVolumeKey))
            answer[purge::kHoardpurgeVolumeKey] = *volume;
        std::lock_guard<std::mutex> lock(notificationMutex);
        answer["notification"] = lastNotification;
        return std::optional<Dictionary>(answer);
    };
}

bool registerUrgencyForm(const std::string& name) {
    return purge::HoardpurgeRegister(name, nullptr, urgencyAnswer(name, "purgeable"),
                                     urgencyAnswer(name, "purge"), nullptr, nullptr,
                                     [](const Dictionary& info) {
                                         ++callbacks;
                                         std::lock_guard<std::mutex> lock(notificationMutex);
                                         lastNotification = info;
                                     });
}

bool registerRequestForm(const std::string& name, const std::string& entitlements) {
    Dictionary info;
    if (!entitlements.empty()) {
        platform::Array list;
        std::istringstream in(entitlements);
        for (std::string item; std::getline(in, item, ',');)
            list.push_back(item);
        info[purge::kHoardpurgeRequiredEntitlementsKey] = list;
    }
    return purge::HoardpurgeRegisterCallback(name, info, [name](const Dictionary& request) {
        return Dictionary{{"registration", name},
                          {"callback", "request"},
                          {"request", request},
                          {"pid", int64_t(::getpid())},
                          {"callbacks", ++callbacks}};
    });
}

bool registerService(const std::string& registration) {
    auto colon = registration.find(':');
    if (colon == std::string::npos)
        return false;
    std::string form = registration.substr(0, colon);
    std::string rest = registration.substr(colon + 1);
    if (form == "urgency")
        return registerUrgencyForm(rest);
    auto second = rest.find(':');
    std::string name = rest.substr(0, second);
    std::string entitlements = second == std::string::npos ? "" : rest.substr(second + 1);
    return form == "callback" && registerRequestForm(name, entitlements);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!registerService(argv[i])) {
            std::fprintf(stderr, "cannot register %s\n", argv[i]);
            return 2;
        }
    std::printf("ready\n");
    std::fflush(stdout);
    platform::dispatch::runMain();
}
