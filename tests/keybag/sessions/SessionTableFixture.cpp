#include "tests/keybag/sessions/SessionTableFixture.h"
#include "tests/keybag/support/KeybagEnvironment.h"

#include "keybag/front/LVLog.h"
#include "keybag/sessions/LVPasswdTable.h"
#include "platform/foundation/PropertyList.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace lockvaultd::testing {

void SessionTableFixture::SetUp() {
    KeybagKernelTest::SetUp();
    lv_reset_user_session_globals();
    lv_reset_passwd_table();
    env_ = standaloneEnvironment();
    logFd_ = ::open(hostPath("/daemon.log").c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(logFd_, 0);
    lockvaultd_set_early_boot_log(logFd_);
}

void SessionTableFixture::TearDown() {
    lockvaultd_set_early_boot_log(-1);
    if (logFd_ >= 0)
        ::close(logFd_);
    lv_reset_user_session_globals();
    lv_reset_passwd_table();
    KeybagKernelTest::TearDown();
}

LVSessionRecord SessionTableFixture::record(int32_t uid, platform::Dictionary extra) {
    auto r = std::make_shared<platform::Dictionary>(std::move(extra));
    (*r)[kQLVUserSessionIDKey] = uid;
    (*r)[kQLVUserSessionGroupIDKey] = uid;
    (*r)[kQLVUserSessionShortNameKey] = shortNameForUID(uid);
    return r;
}

LVSessionRecord SessionTableFixture::addRecord(int32_t uid, platform::Dictionary extra) {
    auto r = record(uid, std::move(extra));
    AddSessionToTable(r, false);
    return r;
}

platform::Dictionary SessionTableFixture::sessionFile() const {
    auto value = platform::readPropertyListFile(hostPath(kLVUserSessionFile));
    if (!value || !value->isDictionary())
        return {};
    return value->asDictionary();
}

void SessionTableFixture::writeSessionFile(const platform::Dictionary& file) const {
    ASSERT_TRUE(platform::writePropertyListFile(hostPath(kLVUserSessionFile), platform::Value(file),
                                                platform::PropertyListFormat::Binary)
                    .ok());
}

platform::Array SessionTableFixture::blobRecords(const platform::Dictionary& file) {
    auto it = file.find(kLVSessionFileBlobKey);
    if (it == file.end() || !it->second.isData())
        return {};
    auto value = platform::readPropertyList(it->second.asData());
    return value && value->isArray() ? value->asArray() : platform::Array{};
}

bool SessionTableFixture::logged(const std::string& fragment) const {
    std::ifstream in(hostPath("/daemon.log"));
    std::string text{std::istreambuf_iterator<char>(in), {}};
    return text.find(fragment) != std::string::npos || KeybagKernelTest::logged(fragment);
}

platform::Data SessionTableFixture::plistData(const platform::Value& value) {
    auto data = platform::writeBinaryPropertyList(value);
    return data ? *data : platform::Data{};
}

} // namespace lockvaultd::testing
