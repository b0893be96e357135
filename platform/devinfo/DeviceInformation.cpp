#include "platform/devinfo/DeviceInformation.h"

#include <cerrno>

#include "platform/devinfo/AnswerStore.h"
#include "platform/prefs/PreferenceFile.h"

namespace platform::devinfo {

static constexpr uint64_t kGigabyte = 1ull << 30;

const Dictionary& defaultAnswers() {
    static const auto* answers = new Dictionary{
        {"InternalBuild", false},
        {"ProductType", "velwatch-a1"},
        {"ProductName", "Velbin Watch"},
        {"ProductVersion", "1.0"},
        {"BuildVersion", "b100"},
        {"ReleaseType", ""},
        {"DeviceClass", "Watch"},
        {"marketing-name", "Watch"},
        {"IsSimulator", false},
        {"HasSEP", true},
        {"UniqueDeviceID", "5a1c0e7d93b24f68a0d1c2b3e4f5061728394a5b"},
        {"SupportedDeviceFamilies", Array{4}},
        // The capability its processor gives, which apps may require.
        {"arm64", true},
        {"BatteryCurrentCapacity", 100},
        {"BatteryIsCharging", false},
        {"DiskUsage", Dictionary{{"DiskBytes", 32 * kGigabyte},
                                 {"SystemBytes", 8 * kGigabyte},
                                 {"DataBytes", 24 * kGigabyte}}},
        {kDevinfoRoleMultiUserCapable, false},
        {kDevinfoRoleSecondSecureElementCondition, false},
        {kDevinfoRoleAdHocSigningAllowed, false},
        {kDevinfoRoleProductTypeHashed, "velwatch-a1"},
        {kDevinfoRoleInternalDeviceCheck, false},
    };
    return *answers;
}

Dictionary copyAllAnswers() {
    return AnswerStore::shared().copyAll();
}

void setAnswerForTesting(const std::string& key, Value value) {
    AnswerStore::shared().setTestingAnswer(key, std::move(value));
}

void resetAnswersForTesting() {
    AnswerStore::shared().resetTestingAnswers();
}

Status writeAnswers(const std::string& hostRoot, const Dictionary& answers) {
    prefs::PreferenceFile file(hostRoot + kAnswersPath);
    for (const auto& [key, value] : answers)
        file.setValue(key, value);
    if (!file.synchronize())
        return Error::posix(EIO, "cannot write " + file.path());
    return {};
}

} // namespace platform::devinfo

std::optional<platform::Value> QDCopyAnswer(const std::string& key) {
    return platform::devinfo::AnswerStore::shared().copyAnswer(key);
}

bool QDGetBoolAnswer(const std::string& key) {
    auto answer = QDCopyAnswer(key);
    return answer && answer->isNumber() && answer->asBool();
}

platform::Dictionary QDCopyMultipleAnswers(const std::vector<std::string>& keys) {
    platform::Dictionary out;
    for (const auto& key : keys) {
        if (auto answer = QDCopyAnswer(key))
            out[key] = std::move(*answer);
    }
    return out;
}
