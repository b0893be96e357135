// The coaching library's requests as a control service decodes them, and the install kind the
// internal-only hooks are gated on.
#include "platform/coaching/RGCoachingAlertRequest.h"
#include "platform/coaching/VTBehavior.h"
#include "platform/devinfo/AnswerStore.h"

#include <gtest/gtest.h>

namespace {

using platform::Dictionary;
using platform::Value;

const char* kUuid = "6F1C2A40-0000-4000-8000-000000000001";

TEST(CoachingAlertRequestTest, DecodesOnlyARequestWithASubmanagerAndAUuid) {
    const Dictionary full{{"submanagerIdentifier", "RGAchievementCoachingManager"},
                          {"uuid", kUuid},
                          {"userInfo", Dictionary{{"GoalTypes", int64_t(3)}}},
                          {"forced", true},
                          {"isWheelchairUser", true},
                          {"experimentInstance", "trial-2"}};
    auto decoded = RGCoachingAlertRequest::fromDictionary(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->dictionary(), full);

    struct Case {
        const char* name;
        Dictionary d;
    };
    const Case refused[] = {
        {"no submanager", {{"uuid", kUuid}}},
        {"a number for the submanager", {{"submanagerIdentifier", int64_t(1)}, {"uuid", kUuid}}},
        {"no uuid", {{"submanagerIdentifier", "s"}}},
        {"a uuid that does not parse", {{"submanagerIdentifier", "s"}, {"uuid", "6F1C2A40"}}},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(RGCoachingAlertRequest::fromDictionary(c.d)) << c.name;

    // Optional fields of another type read as absent.
    auto loose = RGCoachingAlertRequest::fromDictionary(
        {{"submanagerIdentifier", "s"}, {"uuid", kUuid}, {"forced", "yes"}, {"userInfo", "x"}});
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->forced);
    EXPECT_TRUE(loose->userInfo().empty());
    EXPECT_EQ(loose->experimentInstance, std::nullopt);
}

TEST(VTBehaviorTest, AnInternalInstallIsTheDeviceInformationsInternalBuildAnswer) {
    auto& answers = platform::devinfo::AnswerStore::shared();
    struct Case {
        const char* name;
        std::optional<Value> answer;
        bool internal;
    };
    const Case cases[] = {
        {"no answer", std::nullopt, false},
        {"true", Value(true), true},
        {"false", Value(false), false},
        {"a text", Value("YES"), false},
    };
    for (const auto& c : cases) {
        answers.resetTestingAnswers();
        if (c.answer)
            answers.setTestingAnswer("InternalBuild", *c.answer);
        EXPECT_EQ(_VTBehavior::isVelbinInternalInstall(), c.internal) << c.name;
    }
    answers.resetTestingAnswers();
}

} // namespace
