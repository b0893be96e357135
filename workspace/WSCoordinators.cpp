#include "workspace/WSCoordinators.h"

#include "platform/dispatch/Queue.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/Proxy.h"
#include "platform/workspace/CoordinationProtocol.h"
#include "platform/workspace/ZEInstallOptions.h"
#include "workspace/WSLog.h"
#include "workspace/WSRecord.h"
#include "workspace/WSRegistry.h"

#include <algorithm>

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;
namespace ws = platform::workspace;
namespace co = platform::workspace::coordinator;
using ClientProto = ws::CoordinationClientProtocol;

namespace {

constexpr const char* kErrorDomain = "OWAppInstallCoordinatorErrorDomain";
enum : int64_t { kNoCoordinator = 1, kPartAlreadySet = 2, kUnknownPart = 3, kEnded = 4, kBadPart = 5 };

constexpr const char* kParts[] = {co::placeholderPromise, co::initialODRAssetPromises,
                                  co::installOptions, co::appAssetPromise};

Error coordinationError(int64_t code, const std::string& description) {
    return Error::withDescription(kErrorDomain, code, description);
}

bool ended(const Dictionary& c) {
    return platform::getOr<bool>(c, co::isComplete, false) || c.count(co::error);
}

// The part's value must be of the type the part holds.
bool wellTyped(const std::string& part, const Value& value) {
    if (part == co::initialODRAssetPromises)
        return value.isArray();
    return value.isDictionary();
}

} // namespace

const Dictionary* WSCoordinators::find(const std::string& id) const {
    return platform::get<Dictionary>(registry_.store().coordinators(), id);
}

Array WSCoordinators::all() const {
    platform::dispatch::assertOnQueue(registry_.queue());
    Array out;
    for (const auto& [id, c] : registry_.store().coordinators())
        out.push_back(c);
    return out;
}

std::optional<Dictionary> WSCoordinators::coordinator(const std::string& id, uint64_t client,
                                                      bool create, bool* created, Error* error) {
    platform::dispatch::assertOnQueue(registry_.queue());
    *created = false;
    // An ended coordinator gives way to a new one.
    const Dictionary* found = find(id);
    if (found && !(create && ended(*found)))
        return *found;
    if (!create) {
        platform::setError(error, coordinationError(kNoCoordinator, "No coordinator for " + id));
        return std::nullopt;
    }
    Dictionary made{{co::bundleID, id}, {co::creatorIdentifier, client}, {co::isComplete, false}};
    if (!registry_.store().putCoordinator(id, made)) {
        platform::setError(error, coordinationError(kNoCoordinator, "Could not keep the coordinator of " + id));
        return std::nullopt;
    }
    *created = true;
    return made;
}

std::optional<Dictionary> WSCoordinators::setPart(const std::string& part, const Value& value,
                                                  const std::string& id, Error* error) {
    platform::dispatch::assertOnQueue(registry_.queue());
    const Dictionary* found = find(id);
    if (!found) {
        platform::setError(error, coordinationError(kNoCoordinator, "No coordinator for " + id));
        return std::nullopt;
    }
    if (std::find(std::begin(kParts), std::end(kParts), part) == std::end(kParts)) {
        platform::setError(error, coordinationError(kUnknownPart, "No such part: " + part));
        return std::nullopt;
    }
    if (!wellTyped(part, value)) {
        platform::setError(error, coordinationError(kBadPart, "Wrong type of value for " + part));
        return std::nullopt;
    }
    if (ended(*found) || found->count(part)) {
        platform::setError(error, coordinationError(ended(*found) ? kEnded : kPartAlreadySet,
                                                    "The coordinator of " + id + " cannot take " + part));
        return std::nullopt;
    }
    Dictionary updated = *found;
    updated[part] = value;
    if (!registry_.store().putCoordinator(id, updated))
        return std::nullopt;
    // The placeholder stands in the registry until the app is installed.
    if (part == co::placeholderPromise && !registry_.store().application(id) &&
        !registry_.store().placeholder(id))
        registry_.registerPlaceholder(id, WSPlaceholderRecord(id, Dictionary{{"BQBundleIdentifier", id}}));
    return updated;
}

bool WSCoordinators::cancel(const std::string& id, const Error& reason) {
    platform::dispatch::assertOnQueue(registry_.queue());
    const Dictionary* found = find(id);
    if (!found || ended(*found))
        return false;
    Dictionary updated = *found;
    updated[co::error] = platform::tube::errorToValue(reason);
    registry_.store().putCoordinator(id, updated);
    wsLog().notice("Coordinator for %{public}s cancelled: %{public}@", id, reason);
    tellCanceled(updated, reason);
    return true;
}

bool WSCoordinators::observe(const std::string& id,
                             const std::shared_ptr<platform::tube::Connection>& connection) {
    platform::dispatch::assertOnQueue(registry_.queue());
    if (!find(id))
        return false;
    observers_.emplace(id, connection);
    return true;
}

bool WSCoordinators::awaitsAsset(const std::string& id, Error* error) const {
    platform::dispatch::assertOnQueue(registry_.queue());
    const Dictionary* found = find(id);
    if (found && found->count(co::appAssetPromise) && !ended(*found))
        return true;
    platform::setError(error, coordinationError(found ? kEnded : kNoCoordinator,
                                                "No coordinator of " + id + " waits for its asset"));
    return false;
}

bool WSCoordinators::installsSystemApp(const std::string& id) const {
    platform::dispatch::assertOnQueue(registry_.queue());
    const Dictionary* found = find(id);
    const Dictionary* options =
        found ? platform::get<Dictionary>(*found, co::installOptions) : nullptr;
    return options && platform::getOr<bool>(*options, ws::kZESystemAppInstallKey, false);
}

void WSCoordinators::complete(const std::string& id) {
    platform::dispatch::assertOnQueue(registry_.queue());
    const Dictionary* found = find(id);
    if (!found || ended(*found))
        return;
    Dictionary updated = *found;
    updated[co::isComplete] = true;
    registry_.store().putCoordinator(id, updated);
    if (registry_.store().placeholder(id))
        registry_.unregisterPlaceholder(id);
    tellCompleted(updated);
}

void WSCoordinators::tellCompleted(const Dictionary& c) {
    const std::string id = platform::getOr<std::string>(c, co::bundleID, "");
    auto [first, last] = observers_.equal_range(id);
    for (auto it = first; it != last; ++it)
        if (auto connection = it->second.lock())
            platform::tube::Proxy<ClientProto>(connection).call<ClientProto::DidComplete>(c);
    observers_.erase(id);
}

void WSCoordinators::tellCanceled(const Dictionary& c, const Error& reason) {
    const std::string id = platform::getOr<std::string>(c, co::bundleID, "");
    auto [first, last] = observers_.equal_range(id);
    for (auto it = first; it != last; ++it)
        if (auto connection = it->second.lock())
            platform::tube::Proxy<ClientProto>(connection).call<ClientProto::Canceled>(
                c, platform::tube::MaybeError(reason));
    observers_.erase(id);
}

} // namespace workspaced
