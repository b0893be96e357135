// The profile calls of the library and the store of installed profiles.
#include "platform/jqv/JQV.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"
#include "platform/jqv/TrustStore.h"
#include "platform/jqv/Validator.h"
#include "platform/jqv/XOImage.h"
#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

using platform::jqv::JQVProfile;

namespace {

// Used both to name files and to recognise them when listing, so changing it would hide profiles
// already stored.
constexpr const char* kProfileExtension = ".mobileprovision";

const platform::log::Logger& logger() {
    // The logger is never deleted, so it can still be used while the process is exiting.
    static const auto* log = new platform::log::Logger("com.velbin.jqv", "profiles");
    return *log;
}

std::string storeDirectory() {
    return platform::DevicePath(platform::jqv::kProfileStoreDevicePath);
}

// The file of a profile; none for anything but a canonical UUID, so a name from the phone
// never leaves the store.
std::optional<std::string> profilePath(const std::string& uuid) {
    // The file name is built from the parsed value instead of the caller's text, so a separator or
    // ".." in the input cannot reach the path.
    auto parsed = platform::Uuid::parse(uuid);
    if (!parsed)
        return std::nullopt;
    return storeDirectory() + "/" + parsed->string() + kProfileExtension;
}

} // namespace

// The reason for a failure goes to the log only; the caller just sees null.
JQVProfileRef JQVProfileCreateWithData(std::span<const uint8_t> data) {
    auto profile = JQVProfile::createWithData(data);
    if (!profile) {
        logger().error("Cannot read a profile: %@", profile.error().localizedDescription());
        return nullptr;
    }
    return *profile;
}

JQVProfileRef JQVProfileCreateWithFile(const std::string& path) {
    // The read limit is the same one parse applies. An unreadable file gives null without a log
    // line from here.
    auto bytes = platform::readFile(path, platform::jqv::kMaxProfileSize);
    if (!bytes)
        return nullptr;
    auto* p = reinterpret_cast<const uint8_t*>(bytes->data());
    return JQVProfileCreateWithData({p, bytes->size()});
}

uint32_t JQVInstallProvisioningProfile(const JQVProfileRef& profile) {
    if (!profile)
        return kJQVErrorInvalidArgument;
    auto uuid = profile->uuid();
    auto path = uuid ? profilePath(*uuid) : std::nullopt;
    // checkValidity reports a profile without a UUID or expiration date as malformed, so such a
    // profile is refused before anything is written.
    if (!path || !profile->expirationDate())
        return kJQVErrorProfileMalformed;
    std::error_code ec;
    // A directory that already exists is not an error. The error_code overload reports failures
    // without throwing, so they can be returned as POSIX codes.
    std::filesystem::create_directories(storeDirectory(), ec);
    if (ec)
        return platform::jqv::posixError(ec.value());
    const auto& data = profile->data();
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // The original signed bytes are stored, so the signature can be verified again on each load. A
    // profile with the same UUID takes the place of the earlier one.
    if (auto written = platform::writeFileAtomically(*path, bytes, 0644); !written)
        return platform::jqv::resultCodeForError(written.error());
    // Posted only after the write succeeded, so a listener that enumerates in response finds the
    // new file.
    notify_post(kJQVProvisioningProfileInstalledNotification);
    return 0;
}

// A string that is not a UUID is an invalid argument, while a valid UUID without a file is
// reported as not installed. Removal posts no notification.
uint32_t JQVRemoveProvisioningProfile(const std::string& uuid) {
    auto path = profilePath(uuid);
    if (!path)
        return kJQVErrorInvalidArgument;
    if (::unlink(path->c_str()) == 0)
        return 0;
    return errno == ENOENT ? kJQVErrorProfileNotInstalled : platform::jqv::posixError(errno);
}

uint32_t JQVEnumerateInstalledProvisioningProfiles(
    const std::function<void(const JQVProfileRef&)>& callback) {
    std::string dirPath = storeDirectory();
    DIR* dir = opendir(dirPath.c_str());
    // The directory is created by the first install, so a missing one means an empty store and
    // counts as success.
    if (!dir)
        return errno == ENOENT ? 0 : platform::jqv::posixError(errno);
    // Names are gathered and the directory closed before the first callback, so a callback may
    // install or remove profiles without disturbing the listing.
    std::vector<std::string> names;
    for (dirent* e; (e = readdir(dir));) {
        std::string name = e->d_name;
        // The length test skips a file named just ".mobileprovision", which has no UUID part.
        if (name.size() > std::strlen(kProfileExtension) && name.ends_with(kProfileExtension))
            names.push_back(name);
    }
    closedir(dir);
    // The names differ only before the shared extension, so sorting them gives UUID order whatever
    // order readdir used.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // Each file passes the full signature and trust check again, and one that fails or has
        // vanished is skipped. The profile's own expiration date is not tested, so expired
        // profiles are still reported.
        if (auto profile = JQVProfileCreateWithFile(dirPath + "/" + name))
            callback(profile);
    }
    return 0;
}

std::optional<std::string> JQVProvisioningProfileGetUUID(const JQVProfileRef& profile) {
    return profile ? profile->uuid() : std::nullopt;
}

std::optional<std::string> JQVProvisioningProfileGetName(const JQVProfileRef& profile) {
    return profile ? profile->name() : std::nullopt;
}

std::optional<platform::Date> JQVProvisioningProfileGetExpirationDate(const JQVProfileRef& profile) {
    return profile ? profile->expirationDate() : std::nullopt;
}

// A null profile and a missing key both give none, so the caller cannot tell them apart.
std::optional<platform::Value> JQVProfileGetValue(const JQVProfileRef& profile, const std::string& key) {
    const platform::Value* v = profile ? profile->value(key) : nullptr;
    if (!v)
        return std::nullopt;
    return *v;
}

// Null is reported as an invalid argument, which keeps it distinct from the malformed code of a
// profile lacking required values.
uint32_t JQVProvisioningProfileCheckValidity(const JQVProfileRef& profile, const std::string& udid,
                                            platform::Date date) {
    if (!profile)
        return kJQVErrorInvalidArgument;
    return profile->checkValidity(udid, date);
}
