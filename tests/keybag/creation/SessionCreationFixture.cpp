#include "tests/keybag/creation/SessionCreationFixture.h"

#include "keybag/creation/LVSessionCreation.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "platform/notify/Notify.h"

#include <cstring>

namespace lockvaultd::testing {

void SessionCreationFixture::SetUp() {
    UserVolumeFixture::SetUp();
    ASSERT_EQ(notify_register_check(kLockvaultUserChangedNotificationToken, &userChangedToken_),
              0u);
    ASSERT_NE(configureSigninpaneSession(-1), nullptr);
    userChangedPosted();
}

void SessionCreationFixture::TearDown() {
    notify_cancel(userChangedToken_);
    UserVolumeFixture::TearDown();
}

LVSessionRecord SessionCreationFixture::loadNewUser(int* code) {
    return loadUserSession(env_.syncBubble, {}, "1234", 4, code);
}

LVSessionRecord SessionCreationFixture::loadExisting(int32_t uid, const char* passcode, int* code) {
    return loadUserSession(env_.syncBubble, {{kQLVUserSessionIDKey, uid}}, passcode,
                           passcode ? int32_t(std::strlen(passcode)) : 0, code);
}

bool SessionCreationFixture::userBagHasEntry(int32_t uid) const {
    platform::Dictionary file;
    if (LVLoadLoadKeyBagFile(kLVKeyBagDirectory, kLVUserBagName, &file) != 0)
        return false;
    return file.count(std::to_string(uid)) > 0;
}

platform::Dictionary SessionCreationFixture::lookup(const platform::Dictionary& request) const {
    platform::Dictionary reply;
    lv_queues().lookup->sync([&] { reply = handleUserLookupRequest(request); });
    return reply;
}

bool SessionCreationFixture::userChangedPosted() {
    int check = 0;
    notify_check(userChangedToken_, &check);
    return check == 1;
}

std::string SessionCreationFixture::homeOf(const LVSessionRecord& record) {
    const std::string* home = dict_get_string(*record, kQLVUserSessionHomeDirKey);
    return home ? *home : std::string();
}

} // namespace lockvaultd::testing
