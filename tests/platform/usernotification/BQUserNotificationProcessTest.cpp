#include "platform/simkernel/SimKernelControl.h"
#include "platform/usernotification/BQUserNotification.h"
#include "platform/usernotification/PromptRecord.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace un = platform::usernotification;
using platform::Dictionary;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const Dictionary kPrompt{{kBQUserNotificationAlertHeaderKey, "Foo Would Like to Access Your Camera"},
                         {kBQUserNotificationDefaultButtonTitleKey, "OK"},
                         {kBQUserNotificationAlternateButtonTitleKey, "Don't Allow"},
                         {kBQUserNotificationLocalizationURLKey, "file:///System/Library/PrivateFrameworks/PRV.framework/"}};

// The prompt client in a process of its own, its output in a scratch file.
class BQUserNotificationProcessTest : public ::testing::Test {
protected:
    BQUserNotificationProcessTest() : device_(testsupport::DeviceOptions{.withKernel = true}) {}

    void startClient(int count, const Dictionary& dictionary = kPrompt) {
        std::vector<std::string> argv = {testsupport::builtProgram("tests/platform/usernotification/prompt_client"),
                                         std::to_string(count)};
        for (const auto& [key, value] : dictionary)
            argv.push_back(key + "=" + value.asString());
        auto launch = device_.launch(argv);
        launch.stdoutPath = out_;
        auto started = testsupport::Process::start(launch);
        ASSERT_TRUE(started.ok());
        client_ = std::move(*started);
    }

    int watchPrompt(const std::string& number, const std::string& answer) {
        return device_.run(testsupport::builtProgram("tools/watch/watch"),
                           {"prompt", device_.root(), number, answer}).exitCode;
    }

    bool outputHas(const std::string& line) {
        return testsupport::waitUntil([&] { return contents(out_).find(line) != std::string::npos; });
    }

    testsupport::Device device_;
    std::string out_ = device_.scratch("prompt_client.out");
    std::unique_ptr<testsupport::Process> client_;
};

TEST_F(BQUserNotificationProcessTest, PromptsAreRecordedInOrderAndAnsweredOneByOne) {
    startClient(2);
    ASSERT_TRUE(testsupport::waitUntil([] { return un::recordedPrompts().size() == 2; }));
    platform::Array prompts = un::recordedPrompts();
    for (uint64_t n = 1; n <= 2; ++n) {
        const Dictionary& entry = prompts[n - 1].asDictionary();
        EXPECT_EQ(entry.at(un::kNumberKey).asUInt(), n);
        EXPECT_EQ(entry.at(un::kPidKey).asInt(), client_->pid());
        EXPECT_EQ(entry.at(un::kFlagsKey).asUInt(), 0x20u);
        EXPECT_EQ(entry.at(un::kDictionaryKey).asDictionary(), kPrompt);
        EXPECT_FALSE(entry.count(un::kResponseKey));
    }

    ASSERT_EQ(watchPrompt("1", "deny"), 0);
    ASSERT_TRUE(outputHas("1 status=0 response=1\n"));
    EXPECT_EQ(contents(out_).find("2 status"), std::string::npos);
    EXPECT_TRUE(client_->running());

    ASSERT_EQ(watchPrompt("2", "cancel"), 0);
    ASSERT_TRUE(outputHas("2 status=0 response=3\n"));
    EXPECT_EQ(client_->wait(std::chrono::seconds(10)), 0);
}

TEST_F(BQUserNotificationProcessTest, WatchPromptRefusesWhatItCannotAnswer) {
    startClient(1);
    ASSERT_TRUE(testsupport::waitUntil([] { return un::recordedPrompts().size() == 1; }));
    EXPECT_EQ(watchPrompt("2", "allow"), 1);
    EXPECT_EQ(watchPrompt("1", "maybe"), 2);
    EXPECT_EQ(watchPrompt("0", "allow"), 2);
    ASSERT_EQ(watchPrompt("1", "allow"), 0);
    EXPECT_EQ(watchPrompt("1", "deny"), 1);
    ASSERT_TRUE(outputHas("1 status=0 response=0\n"));
}

TEST_F(BQUserNotificationProcessTest, TheDictionaryHoldsExactlyTheKeysGiven) {
    Dictionary withMessage = kPrompt;
    withMessage[kBQUserNotificationAlertMessageKey] = "to see";
    startClient(1, withMessage);
    ASSERT_TRUE(testsupport::waitUntil([] { return un::recordedPrompts().size() == 1; }));
    EXPECT_EQ(un::recordedPrompts()[0].asDictionary().at(un::kDictionaryKey).asDictionary(), withMessage);
    ASSERT_EQ(watchPrompt("1", "allow"), 0);
}

TEST_F(BQUserNotificationProcessTest, ScriptedResponsesAnswerTheNextCreationsAndKeepTheirLowBits) {
    // -2 and 0x105 are out of range: the low two bits (2, 1) are what a caller reads.
    ASSERT_TRUE(un::scriptResponses({"allow", int64_t(0x105), int64_t(-2), "deny"}).ok());
    startClient(3);
    ASSERT_TRUE(outputHas("1 status=0 response=0\n"));
    ASSERT_TRUE(outputHas("2 status=0 response=261\n"));
    ASSERT_TRUE(outputHas("3 status=0 response=4294967294\n"));
    EXPECT_EQ(client_->wait(std::chrono::seconds(10)), 0);
    // The one left is taken by the next creation.
    startClient(1);
    ASSERT_TRUE(outputHas("1 status=0 response=1\n"));
}

TEST_F(BQUserNotificationProcessTest, ABrokenScriptAnswersNothingAndTheAlertWaits) {
    std::filesystem::create_directories(un::promptDirectory());
    std::ofstream(un::promptDirectory() + "/script.plist") << "not a property list";
    startClient(1);
    ASSERT_TRUE(testsupport::waitUntil([] { return un::recordedPrompts().size() == 1; }));
    EXPECT_FALSE(un::recordedPrompts()[0].asDictionary().count(un::kResponseKey));
    ASSERT_EQ(watchPrompt("1", "deny"), 0);
    ASSERT_TRUE(outputHas("1 status=0 response=1\n"));
}

TEST_F(BQUserNotificationProcessTest, TheSwitchMakesOnlyTheNextCreationFail) {
    ASSERT_TRUE(device_.startKernel().ok());
    ASSERT_TRUE(platform::simkernel::armFault(kBQUserNotificationCreateFault, EBUSY).ok());
    ASSERT_TRUE(un::scriptResponses({"allow"}).ok());
    startClient(2);
    ASSERT_TRUE(outputHas("1 create error=16\n"));
    ASSERT_TRUE(outputHas("2 status=0 response=0\n"));
    EXPECT_EQ(un::recordedPrompts().size(), 1u);
}

} // namespace
