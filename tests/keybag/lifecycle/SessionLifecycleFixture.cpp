#include "tests/keybag/lifecycle/SessionLifecycleFixture.h"

#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/sessions/LVPasswdTable.h"
#include "platform/foundation/DevicePath.h"
#include "platform/sandbox/SandboxUserStateBuffer.h"

#include <sys/xattr.h>
#include <unistd.h>

namespace lockvaultd::testing {

void SessionLifecycleFixture::SetUp() {
    SessionCreationFixture::SetUp();
    lv_session_lifecycle_state() = {};
}

void SessionLifecycleFixture::TearDown() {
    lv_session_lifecycle_state() = {};
    SessionCreationFixture::TearDown();
}

int32_t SessionLifecycleFixture::newUser() {
    int code = 0;
    LVSessionRecord record = loadNewUser(&code);
    EXPECT_NE(record, nullptr) << "code " << code;
    return record ? dict_get_int(*record, kQLVUserSessionIDKey) : -1;
}

void SessionLifecycleFixture::prepareBoot(std::optional<LVNextSessionRecord> next) {
    ASSERT_TRUE(SaveAllUserSessions());
    if (next)
        ASSERT_TRUE(writeNextSessionRecord(*next));
    else
        ::unlink(hostPath(kLVNextSessionFile).c_str());
    lv_reset_user_session_globals();
    lv_reset_passwd_table();
    lv_session_lifecycle_state() = {};
}

void SessionLifecycleFixture::writeOpaqueFiles() const {
    ASSERT_TRUE(enCryptOpaqueStuff({1, 2, 3}, kLVNextSessionOpaqueFile));
    ASSERT_TRUE(enCryptOpaqueStuff({4, 5, 6}, kLVNextSessionZRBOpaqueFile));
}

bool SessionLifecycleFixture::opaqueFilesExist() const {
    return fileExists(kLVNextSessionOpaqueFile) && fileExists(kLVNextSessionZRBOpaqueFile);
}

std::string SessionLifecycleFixture::homeRedirect() const {
    char buffer[1024];
    ssize_t n = ::lgetxattr(hostPath("/private/var/").c_str(), kLVHomeRedirectAttribute, buffer,
                            sizeof(buffer));
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string SessionLifecycleFixture::homeOf(int32_t uid) {
    LVSessionRecord record = findUsersessionByUID(uid);
    return record ? SessionCreationFixture::homeOf(record) : std::string();
}

platform::Dictionary SessionLifecycleFixture::sandboxState(int32_t uid) {
    return platform::sandbox::userHomeState(uint32_t(uid));
}

platform::Array SessionLifecycleFixture::items(std::initializer_list<int64_t> numbers) {
    platform::Array array;
    for (int64_t n : numbers)
        array.push_back(platform::Value(n));
    return array;
}

} // namespace lockvaultd::testing
