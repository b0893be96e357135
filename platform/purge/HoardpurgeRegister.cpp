#include "platform/purge/HoardpurgeRegister.h"

#include "platform/log/Logger.h"
#include "platform/purge/HoardpurgeKeys.h"
#include "platform/purge/HoardpurgeRegistration.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::purge {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.hoardpurge", "registration");
    return *l;
}

// Registrations last as long as the process.
bool keep(Result<std::shared_ptr<HoardpurgeRegistration>> registration, const std::string& name) {
    if (!registration.ok()) {
        logger().error("cannot serve %{public}s: %{public}s", name,
                       registration.error().description());
        return false;
    }
    static std::mutex mutex;
    static auto* kept = new std::vector<std::shared_ptr<HoardpurgeRegistration>>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(std::move(*registration));
    return true;
}

std::vector<std::string> requiredEntitlements(const Dictionary& registrationInfo) {
    std::vector<std::string> names;
    if (auto list = get<Array>(registrationInfo, kHoardpurgeRequiredEntitlementsKey))
        for (const auto& item : *list)
            if (item.isString())
                names.push_back(item.asString());
    return names;
}

std::optional<Dictionary> answerOperation(const HoardpurgeUrgencyCallback& callback,
                                          const Value& operationInfo) {
    if (!callback)
        return std::nullopt;
    static const Dictionary kNone;
    const Dictionary& info = operationInfo.isDictionary() ? operationInfo.asDictionary() : kNone;
    return callback(getOr<int64_t>(info, kHoardpurgeUrgencyKey, 0), info);
}

} // namespace

bool HoardpurgeRegister(const std::string& name, std::nullptr_t,
                        HoardpurgeUrgencyCallback purgeable, HoardpurgeUrgencyCallback purge,
                        std::nullptr_t, std::nullptr_t,
                        HoardpurgeNotificationCallback notification) {
    auto requests = [purgeable = std::move(purgeable),
                     purgeCallback = std::move(purge)](const Dictionary& request) {
        Dictionary reply;
        auto operations = get<Dictionary>(request, kHoardpurgeOperationsKey);
        if (!operations)
            return reply;
        for (const auto& [operation, info] : *operations) {
            std::optional<Dictionary> answer;
            if (operation == kHoardpurgePurgeableOperation)
                answer = answerOperation(purgeable, info);
            else if (operation == kHoardpurgePurgeOperation)
                answer = answerOperation(purgeCallback, info);
            if (answer)
                reply[operation] = std::move(*answer);
        }
        return reply;
    };
    return keep(
        HoardpurgeRegistration::start(name, {}, std::move(requests), std::move(notification)),
        name);
}

bool HoardpurgeRegisterCallback(const std::string& name, const Dictionary& registrationInfo,
                                HoardpurgeRequestCallback callback) {
    return keep(HoardpurgeRegistration::start(name, requiredEntitlements(registrationInfo),
                                              std::move(callback), nullptr),
                name);
}

} // namespace platform::purge
