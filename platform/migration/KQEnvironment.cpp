/*
 * Gives the migrator its stored state through one shared object. Preferences all pass through the
 * private getter and setter, which fix the migration domain and root as the user, so readers and
 * writers cannot drift apart. The context takes another route: it is read from a property list
 * file with a size limit, and removed by a separate call. Values of an unexpected type are
 * reported as absent.
 */
#include "platform/migration/KQEnvironment.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/migration/KQBoundedFile.h"
#include "platform/prefs/Preferences.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace platform::migration {

// A context is a small dictionary of flags; anything far larger is not one.
static constexpr size_t kMaxContextBytes = 1u << 20;

KQEnvironment& KQEnvironment::sharedInstance() {
    // Created on first use, which C++ makes thread-safe, and never deleted, so it stays usable
    // while other static objects are destroyed at exit.
    static KQEnvironment* environment = new KQEnvironment();
    return *environment;
}

std::optional<std::string> KQEnvironment::buildVersion() const {
    // A missing answer and an answer that is no string both give nullopt.
    auto answer = QDCopyAnswer("BuildVersion");
    if (!answer || !answer->isString())
        return std::nullopt;
    return answer->asString();
}

platform::Value KQEnvironment::preference(const char* key) const {
    return platform::prefs::copyAppValue(key, kKQMigrationPreferencesDomain,
                                         platform::prefs::kRootUser);
}

// The result is that of the synchronize step, which also covers values set earlier in this domain
// and not yet saved.
bool KQEnvironment::setPreference(const char* key, const platform::Value& value) {
    platform::prefs::setAppValue(key, value, kKQMigrationPreferencesDomain,
                                 platform::prefs::kRootUser);
    return platform::prefs::appSynchronize(kKQMigrationPreferencesDomain,
                                           platform::prefs::kRootUser);
}

std::optional<std::string> KQEnvironment::lastBuildVersionPref() const {
    platform::Value v = preference(kKQLastBuildVersionKey);
    if (!v.isString())
        return std::nullopt;
    return v.asString();
}

// No version is stored as an empty Value, which lastBuildVersionPref reads back as nullopt because
// it is no string.
bool KQEnvironment::setLastBuildVersionPref(const std::optional<std::string>& version) {
    return setPreference(kKQLastBuildVersionKey,
                         version ? platform::Value(*version) : platform::Value());
}

platform::Value KQEnvironment::lastMigrationResultsPref() const {
    return preference(kKQLastMigrationResultsKey);
}

bool KQEnvironment::setLastMigrationResultsPref(const platform::Value& results) {
    return setPreference(kKQLastMigrationResultsKey, results);
}

bool KQEnvironment::setLastMigrationPrefs(const std::optional<std::string>& version,
                                          const platform::Value& results) {
    // Only set here, not synchronized: the setPreference call below saves the domain, and with it
    // both values. Going through setLastBuildVersionPref instead would save twice and could leave
    // a new version beside old results.
    platform::prefs::setAppValue(kKQLastBuildVersionKey,
                                 version ? platform::Value(*version) : platform::Value(),
                                 kKQMigrationPreferencesDomain, platform::prefs::kRootUser);
    return setPreference(kKQLastMigrationResultsKey, results);
}

platform::Value KQEnvironment::userDataDispositionPref() const {
    return preference(kKQUserDataDispositionKey);
}

bool KQEnvironment::setUserDataDispositionPref(const platform::Value& disposition) {
    return setPreference(kKQUserDataDispositionKey, disposition);
}

platform::Value KQEnvironment::continuousIntegrationMarkerPref() const {
    return preference(kKQContinuousIntegrationMarkerKey);
}

std::optional<platform::Dictionary> KQEnvironment::context() const {
    std::filesystem::path path(platform::DevicePath(kKQMigrationContextPath));
    // The parent folder is opened first because the bounded reader works relative to a descriptor;
    // O_NOFOLLOW refuses a folder that is itself a link.
    FileDescriptor folder(
        ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return std::nullopt;
    // Ownership is not checked for the context, but it must still be a regular file of at most 1
    // MiB (1 << 20 = 1048576 bytes).
    auto value = KQBoundedFile::readPropertyListAt(folder.get(), path.filename(),
                                                   KQBoundedFile::Owner::Anyone, kMaxContextBytes);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->asDictionary();
}

void KQEnvironment::clearContext() {
    // With the error_code overload a failed removal does not throw; the outcome is dropped.
    std::error_code ignored;
    std::filesystem::remove(platform::DevicePath(kKQMigrationContextPath), ignored);
}

bool KQEnvironment::isBuildVersionEqualToBuildVersion(const std::optional<std::string>& a,
                                                      const std::optional<std::string>& b) {
    // Two absent versions compare equal, while an absent one differs from any present one, even an
    // empty string.
    return a == b;
}

} // namespace platform::migration
