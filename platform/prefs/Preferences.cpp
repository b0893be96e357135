#include "platform/prefs/Preferences.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/prefs/PreferenceFile.h"

namespace platform::prefs {

namespace {

constexpr const char* kFallbackHome = "/private/var/mobile";
constexpr const char* kRootHome = "/private/var/root";
constexpr const char* kPreferencesFolder = "/Library/Preferences/";

bool validDomain(const std::string& domain) {
    return !domain.empty() && domain != "." && domain != ".." &&
           domain.find('/') == std::string::npos && domain.find('\0') == std::string::npos;
}

// One object per file in the process, so every caller shares its pending changes.
std::shared_ptr<PreferenceFile> fileAt(const std::string& path) {
    static auto* mutex = new std::mutex;
    static auto* files = new std::map<std::string, std::shared_ptr<PreferenceFile>>;
    std::lock_guard lock(*mutex);
    auto& file = (*files)[path];
    if (!file)
        file = std::make_shared<PreferenceFile>(path);
    return file;
}

std::shared_ptr<PreferenceFile> fileFor(const std::string& domain, uid_t uid) {
    std::string path = preferencesFilePath(domain, uid);
    return path.empty() ? nullptr : fileAt(path);
}

std::shared_ptr<PreferenceFile> containerFileFor(const std::string& domain,
                                                 const std::string& container) {
    std::string path = containerPreferencesFilePath(domain, container);
    return path.empty() ? nullptr : fileAt(path);
}

bool parseInteger(const std::string& s, int64_t* out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *out = n;
    return true;
}

std::string lowercased(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool booleanFrom(const Value& v, bool* valid) {
    *valid = true;
    if (v.isNumber())
        return v.asBool();
    if (v.isString()) {
        std::string s = lowercased(v.asString());
        if (s == "true" || s == "yes")
            return true;
        if (s == "false" || s == "no")
            return false;
        int64_t n = 0;
        if (parseInteger(s, &n))
            return n != 0;
    }
    *valid = false;
    return false;
}

int64_t integerFrom(const Value& v, bool* valid) {
    *valid = true;
    if (v.isBool())
        return v.asBool() ? 1 : 0;
    if (v.isNumber())
        return v.asInt();
    int64_t n = 0;
    if (v.isString() && parseInteger(v.asString(), &n))
        return n;
    *valid = false;
    return 0;
}

void report(bool* out, bool value) {
    if (out)
        *out = value;
}

} // namespace

uid_t currentUser() {
    const char* env = std::getenv("VELBIN_USER");
    int64_t uid = 0;
    if (env && parseInteger(env, &uid) && uid >= 0 && uid <= INT32_MAX)
        return uid_t(uid);
    return kMobileUser;
}

std::string preferencesFilePath(const std::string& domain, uid_t uid) {
    if (!validDomain(domain))
        return {};
    std::string home = kRootHome;
    if (uid != kRootUser)
        home = homeDirectoryOfUser(deviceRoot(), uid).value_or(kFallbackHome);
    return DevicePath(home + kPreferencesFolder + domain + ".plist");
}

std::string containerPreferencesFilePath(const std::string& domain,
                                         const std::string& containerHostPath) {
    if (!validDomain(domain) || containerHostPath.empty())
        return {};
    return containerHostPath + kPreferencesFolder + domain + ".plist";
}

Value copyAppValue(const std::string& key, const std::string& domain, uid_t uid) {
    auto file = fileFor(domain, uid);
    return file ? file->copyValue(key) : Value();
}

bool getAppBooleanValue(const std::string& key, const std::string& domain,
                        bool* keyExistsAndHasValidFormat, uid_t uid) {
    bool valid = false;
    bool b = booleanFrom(copyAppValue(key, domain, uid), &valid);
    report(keyExistsAndHasValidFormat, valid);
    return b;
}

int64_t getAppIntegerValue(const std::string& key, const std::string& domain,
                           bool* keyExistsAndHasValidFormat, uid_t uid) {
    bool valid = false;
    int64_t n = integerFrom(copyAppValue(key, domain, uid), &valid);
    report(keyExistsAndHasValidFormat, valid);
    return n;
}

void setAppValue(const std::string& key, const Value& value, const std::string& domain, uid_t uid) {
    if (auto file = fileFor(domain, uid))
        file->setValue(key, value);
}

bool appSynchronize(const std::string& domain, uid_t uid) {
    auto file = fileFor(domain, uid);
    return file && file->synchronize();
}

Dictionary copyDomain(const std::string& domain, uid_t uid) {
    auto file = fileFor(domain, uid);
    return file ? file->copyAll() : Dictionary{};
}

bool removePersistentDomain(const std::string& domain, uid_t uid) {
    auto file = fileFor(domain, uid);
    return file && file->removeAll();
}

Value copyAppValueWithContainer(const std::string& key, const std::string& domain,
                                const std::string& containerHostPath) {
    auto file = containerFileFor(domain, containerHostPath);
    return file ? file->copyValue(key) : Value();
}

void setAppValueWithContainer(const std::string& key, const Value& value,
                              const std::string& domain, const std::string& containerHostPath) {
    if (auto file = containerFileFor(domain, containerHostPath))
        file->setValue(key, value);
}

bool appSynchronizeWithContainer(const std::string& domain, const std::string& containerHostPath) {
    auto file = containerFileFor(domain, containerHostPath);
    return file && file->synchronize();
}

} // namespace platform::prefs
