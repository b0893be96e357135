#include "workspace/WSInstallIntent.h"

#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/KernelFacilities.h"
#include "workspace/WSLog.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kIdentifierKey = "Identifier";
constexpr const char* kBundleKey = "Bundle";
constexpr const char* kPreviousRecordKey = "PreviousRecord";
constexpr const char* kMadeDataKey = "MadeData";
constexpr const char* kOwnerKey = "OwnerIdentifier";

Dictionary containerEntry(const WSContainer& c) {
    return Dictionary{{"UUID", c.uuid.string()},
                      {"Path", c.path},
                      {"Class", c.containerClass},
                      {"User", uint64_t(c.userId)},
                      {"Transient", c.transient}};
}

std::optional<WSContainer> containerFrom(const Dictionary& entry) {
    auto uuid = platform::Uuid::parse(platform::getOr<std::string>(entry, "UUID", ""));
    if (!uuid)
        return std::nullopt;
    return WSContainer{*uuid,
                       platform::getOr<std::string>(entry, "Path", ""),
                       platform::getOr<uint64_t>(entry, "Class", 0),
                       uint32_t(platform::getOr<uint64_t>(entry, "User", 0)),
                       false,
                       platform::getOr<bool>(entry, "Transient", false)};
}

} // namespace

bool WSInstallIntent::save() const {
    Dictionary top{{kIdentifierKey, identifier}};
    if (bundle)
        top[kBundleKey] = containerEntry(*bundle);
    if (previousRecord)
        top[kPreviousRecordKey] = *previousRecord;
    Array made;
    for (const auto& [container, owner] : madeData) {
        Dictionary entry = containerEntry(container);
        entry[kOwnerKey] = owner;
        made.push_back(std::move(entry));
    }
    top[kMadeDataKey] = std::move(made);
    auto written = platform::writePropertyListFile(path_, Value(std::move(top)),
                                                   platform::PropertyListFormat::Binary);
    if (!written)
        wsLog().error("Could not write the install intent at %{public}s", path_);
    return bool(written);
}

void WSInstallIntent::remove() const {
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        wsLog().error("Could not remove the install intent at %{public}s", path_);
}

std::optional<WSInstallIntent> WSInstallIntent::load(const std::string& path) {
    auto read = platform::readPropertyListFile(path);
    if (!read || !read->isDictionary())
        return std::nullopt;
    const Dictionary& top = read->asDictionary();
    WSInstallIntent intent(path);
    intent.identifier = platform::getOr<std::string>(top, kIdentifierKey, "");
    if (const Dictionary* b = platform::get<Dictionary>(top, kBundleKey))
        intent.bundle = containerFrom(*b);
    if (const Dictionary* r = platform::get<Dictionary>(top, kPreviousRecordKey))
        intent.previousRecord = *r;
    for (const Value& v : platform::getOr<Array>(top, kMadeDataKey, Array{})) {
        if (!v.isDictionary())
            continue;
        if (auto c = containerFrom(v.asDictionary()))
            intent.madeData.emplace_back(
                *c, platform::getOr<std::string>(v.asDictionary(), kOwnerKey, ""));
    }
    return intent;
}

void WSInstallCrashPoint(const char* step) {
    const std::string fault = std::string("workspaced.install.") + step;
    if (platform::simkernel::takeFault(fault.c_str()) != 0)
        ::kill(::getpid(), SIGKILL);
}

} // namespace workspaced
