#include "keybag/userswitch/RDPreferences.h"

#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/foundation/DevicePath.h"
#include "platform/prefs/PreferenceFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace lockvaultd {

const std::vector<std::string>& whitelistedPreferencesKeys() {
    static const auto* keys = new std::vector<std::string>{
        "VelbinLanguages",
        "VelbinLocale",
        "VelbinKeyboards",
        "VelbinKeyboardsExpanded",
        "VelbinLanguagesDidMigrate",
        "VelbinPasscodeKeyboards",
        "AddingEmojiKeyboardHandled",
    };
    return *keys;
}

platform::Dictionary filterWhitelistedPreferences(const platform::Dictionary& preferences) {
    platform::Dictionary allowed;
    for (const std::string& key : whitelistedPreferencesKeys()) {
        auto it = preferences.find(key);
        if (it != preferences.end())
            allowed[key] = it->second;
    }
    return allowed;
}

// The user owns the file and the folders the write made, as if the user had written them.
static void chownToUser(const std::string& path, uid_t uid, gid_t gid) {
    if (::chown(path.c_str(), uid, gid) != 0)
        lockvaultd_log("RDSetUserPreferences", "chown %s to %d failed: %s", path, int(uid),
                       std::strerror(errno));
}

static LVSessionRecord sessionWithShortName(const std::string& shortName) {
    for (const LVSessionRecord& record : lv_user_session_globals().userSessionTable) {
        const std::string* name =
            record ? dict_get_string(*record, kQLVUserSessionShortNameKey) : nullptr;
        if (name && *name == shortName)
            return record;
    }
    return nullptr;
}

bool RDSetUserPreferences(const std::string& shortName, const platform::Dictionary& entries) {
    const char* name = "RDSetUserPreferences";
    LVSessionRecord record = sessionWithShortName(shortName);
    const std::string* home =
        record ? dict_get_string(*record, kQLVUserSessionHomeDirKey) : nullptr;
    if (!home) {
        lockvaultd_log(name, "no home for user %s, preferences not written", shortName);
        return false;
    }
    uid_t uid = uid_t(dict_get_int(*record, kQLVUserSessionIDKey));
    gid_t gid = gid_t(dict_get_int(*record, kQLVUserSessionGroupIDKey));
    std::string path = platform::DevicePath(*home + kRDGlobalPreferencesFile);
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    platform::prefs::PreferenceFile file(path);
    for (const auto& [key, value] : entries)
        file.setValue(key, value);
    if (!file.synchronize()) {
        lockvaultd_log(name, "could not write %s", path);
        return false;
    }
    chownToUser(folder.parent_path().string(), uid, gid);
    chownToUser(folder.string(), uid, gid);
    chownToUser(path, uid, gid);
    return true;
}

} // namespace lockvaultd
