#include "installhelper/bundles/ZEExecutableBundle.h"

#include "installhelper/codesigning/ZECodeSigningVerifier.h"
#include "installhelper/executables/ZEXOSlices.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/devinfo/SystemVersion.h"
#include "platform/digest/Digest.h"
#include "platform/foundation/Date.h"
#include "platform/jqv/JQV.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

namespace {

struct ContainerClassRow {
    uint8_t type;
    uint64_t containerClass;
};

// Data/Application, Data/VPNPlugin and Data/AddonKitPlugin; other types have none.
constexpr std::array<ContainerClassRow, 7> kDataContainerClasses = {{
    {kZEBundleTypeSystemApp, 2},
    {kZEBundleTypeInternalApp, 2},
    {kZEBundleTypeDiskImageApp, 2},
    {kZEBundleTypeUserApp, 2},
    {kZEBundleTypeCoreServicesApp, 2},
    {kZEBundleTypeVPNPlugin, 6},
    {kZEBundleTypeAppExtension, 4},
}};

bool isAppType(uint8_t type) {
    return (type >= kZEBundleTypeSystemApp && type <= kZEBundleTypeCoreServicesApp) ||
           type == kZEBundleTypeEmbeddedWatchApp;
}

bool usesStaticID(uint8_t type) {
    return type == kZEBundleTypeSystemApp || type == kZEBundleTypeInternalApp ||
           type == kZEBundleTypeDiskImageApp || type == kZEBundleTypeCoreServicesApp;
}

std::string md5Hex(const std::string& input) {
    auto digest =
        platform::Digest::compute(platform::DigestAlgorithm::MD5, std::string_view(input));
    std::string hex;
    if (!digest)
        return hex;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (uint8_t byte : *digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    ZELog(kZELogLevelDebug, "ZEHashString", "Hashed '%@' to '%@'", input, hex);
    return hex;
}

// "<build>/<release type>" of the running system, read once.
const std::string& buildAndReleaseType() {
    static const std::string text = [] {
        auto version = platform::devinfo::copySystemVersionDictionary();
        auto part = [&](const char* key) {
            const std::string* s = version ? platform::get<std::string>(*version, key) : nullptr;
            return s ? *s : std::string("(null)");
        };
        return part(platform::devinfo::kSystemVersionBuildVersionKey) + "/" +
               part(platform::devinfo::kSystemVersionReleaseTypeKey);
    }();
    return text;
}

template <class... Args>
platform::Error executableError(const char* function, int line, int64_t code, const char* legacy,
                                const platform::Error* cause, const char* format,
                                const Args&... args) {
    platform::Dictionary details;
    if (legacy)
        details = ZELegacyDetails(legacy);
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, code, cause,
                              legacy ? &details : nullptr, format, args...);
}

} // namespace

bool ZEExecutableBundle::_validateWithError(platform::Error* error) {
    if (!ZEBundle::_validateWithError(error))
        return false;
    std::optional<std::string> name = executableName();
    bool inside = name && !name->empty() &&
                  ZEFileManager::defaultManager().realPathForURL(executableURL(), bundleURL());
    if (inside)
        return true;
    platform::setError(
        error, executableError(
                   "-[ZEExecutableBundle _validateWithError:]", __LINE__,
                   kZEErrorMissingBundleExecutable, "MissingBundleExecutable", nullptr,
                   "Bundle at path %@ has missing or invalid BQBundleExecutable in its Info.plist",
                   bundleURL().path()));
    return false;
}

std::optional<std::string> ZEExecutableBundle::executableName() {
    const platform::Value* v = infoValue("BQBundleExecutable");
    return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
}

FileURL ZEExecutableBundle::executableURL() {
    return bundleURL().URLByAppendingPathComponent(executableName().value_or(""), false);
}

uint32_t ZEExecutableBundle::maxLinkedSDKVersion() {
    return ZEXOMaxSDKVersionAtPath(executableURL().path().c_str());
}

std::optional<uint64_t> ZEExecutableBundle::rnInstallTypeWithError(platform::Error* error) {
    if (rnInstallType_ != 0)
        return rnInstallType_;
    return ZEFileManager::defaultManager().installTypeForBundle(bundleURL(), error);
}

bool ZEExecutableBundle::setRNInstallType(uint64_t installType, platform::Error* error) {
    rnInstallType_ = static_cast<uint32_t>(installType);
    return ZEFileManager::defaultManager().setInstallType(installType, bundleURL(), error);
}

std::optional<std::string> ZEExecutableBundle::uniqueInstallIDWithError(platform::Error* error) {
    uint8_t type = bundleType();
    if (!isAppType(type)) {
        platform::setError(error,
                           executableError("-[ZEExecutableBundle uniqueInstallIDWithError:]",
                                           __LINE__, kZEErrorGeneric, nullptr, nullptr,
                                           "Unique install ID requested for non-app bundle %@",
                                           description()));
        return std::nullopt;
    }
    // A built-in type reinstalled into a bundle container has an identifier of its own.
    if (usesStaticID(type) && !inBundleContainer_)
        return md5Hex(identifier().value_or("") + "/" + buildAndReleaseType());
    return ZEFileManager::defaultManager().uniqueInstallIDForBundle(bundleURL(), error);
}

std::optional<std::string>
ZEExecutableBundle::uniqueInstallIDSettingIfNotSetWithError(platform::Error* error) {
    platform::Error first;
    auto id = uniqueInstallIDWithError(&first);
    if (id)
        return id;
    if (first.domain() == platform::kPOSIXErrorDomain && first.code() == ENODATA)
        return setUniqueInstallIDWithError(error);
    platform::setError(error, std::move(first));
    return std::nullopt;
}

std::optional<std::string> ZEExecutableBundle::setUniqueInstallIDWithError(platform::Error* error) {
    if (!isAppType(bundleType())) {
        platform::setError(error,
                           executableError("-[ZEExecutableBundle setUniqueInstallIDWithError:]",
                                           __LINE__, kZEErrorGeneric, nullptr, nullptr,
                                           "Trying to set unique install ID for non-app bundle %@",
                                           description()));
        return std::nullopt;
    }
    static thread_local std::mt19937 random{std::random_device{}()};
    double now =
        platform::Date::fromSystemClock(std::chrono::system_clock::now()).secondsSinceReference();
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "/%.6f/%u", now, static_cast<unsigned>(random()));
    std::string id = md5Hex(identifier().value_or("") + suffix);
    ZELog(kZELogLevelDebug, "-[ZEExecutableBundle setUniqueInstallIDWithError:]",
          "Setting unique install ID for %@ to %@", identifier().value_or(""), id);
    if (!ZEFileManager::defaultManager().setUniqueInstallID(id, bundleURL(), error))
        return std::nullopt;
    return id;
}

uint64_t ZEExecutableBundle::dataContainerContentClass() {
    uint8_t type = bundleType();
    for (const auto& row : kDataContainerClasses)
        if (row.type == type)
            return row.containerClass;
    return 0;
}

std::optional<platform::Array> ZEExecutableBundle::vpnPluginIdentifiers() {
    for (const char* key : {"VPNPlugin", "WUVPNPlugin"}) {
        const platform::Value* v = infoValue(key);
        if (!v)
            continue;
        platform::Value list = shared::ZEArrayifyThing(*v, shared::ZEClass::String);
        if (list.isArray())
            return list.asArray();
    }
    return std::nullopt;
}

bool ZEExecutableBundle::makeExecutableWithError(platform::Error* error) {
    if (isLaunchProhibited() || isPlaceholder())
        return true;
    std::string path = executableURL().path();
    // Opened without following a link, so a planted link never moves the mode elsewhere.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && ::fchmod(fd, 0755) == 0) {
        ::close(fd);
        return true;
    }
    int errnum = errno;
    if (fd >= 0)
        ::close(fd);
    platform::Error cause = platform::Error::posix(errnum, std::strerror(errnum));
    platform::setError(error,
                       executableError("-[ZEExecutableBundle makeExecutableWithError:]", __LINE__,
                                       kZEErrorGeneric, "ExecutableTwiddleFailed", &cause,
                                       "Failed to chmod %@ : %s", path, std::strerror(errnum)));
    return false;
}

void ZEExecutableBundle::installEmbeddedProvisioningProfileWithProgress(
    const ProgressBlock& progress) {
    static constexpr const char* kFn =
        "-[ZEExecutableBundle installEmbeddedProvisioningProfileWithProgress:]";
    std::string path = bundleURL().URLByAppendingPathComponent("embedded.mobileprovision").path();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            ZELog(kZELogLevelError, kFn, "Could not stat %s: %s", path, std::strerror(errno));
        return;
    }
    if (progress)
        progress("InstallingEmbeddedProfile", 0);
    JQVProfileRef profile = JQVProfileCreateWithFile(path);
    if (!profile) {
        ZELog(kZELogLevelError, kFn, "Could not load profile at path %@", path);
        return;
    }
    uint32_t result = JQVInstallProvisioningProfile(profile);
    if (result != 0)
        ZELog(kZELogLevelError, kFn, "Could not install embedded profile: 0x%08x (%@)", result,
              ZECodeSigningVerifier::errorStringForJQVError(result));
}

} // namespace installhelper
