#include "platform/mediaservices/JTRSystemDialog.h"
#include "platform/usernotification/BQUserNotification.h"
#include "platform/usernotification/PromptRecord.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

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

// The dialog client in a process of its own, its output in a scratch file.
class JTRSystemDialogProcessTest : public ::testing::Test {
protected:
    JTRSystemDialogProcessTest() : device_(testsupport::DeviceOptions{.withKernel = true}) {}

    void present() {
        auto launch =
            device_.launch({MEDIASERVICES_DIALOG_CLIENT, "Library Downgraded",
                            "The media library must be rebuilt.", "Rebuild Library", "Later"});
        launch.stdoutPath = out_;
        auto started = testsupport::Process::start(launch);
        ASSERT_TRUE(started.ok());
        client_ = std::move(*started);
    }

    int watchPrompt(const std::string& answer) {
        return device_
            .run(testsupport::builtProgram("tools/watch/watch"),
                 {"prompt", device_.root(), "1", answer})
            .exitCode;
    }

    testsupport::Device device_;
    std::string out_ = device_.scratch("dialog_client.out");
    std::unique_ptr<testsupport::Process> client_;
};

TEST_F(JTRSystemDialogProcessTest, TheOptionsAreShownAndTheDialogWaitsForItsAnswer) {
    present();
    ASSERT_TRUE(testsupport::waitUntil([] { return un::recordedPrompts().size() == 1; }));
    const platform::Array prompts = un::recordedPrompts();
    const Dictionary& entry = prompts[0].asDictionary();
    EXPECT_EQ(
        entry.at(un::kDictionaryKey).asDictionary(),
        (Dictionary{{kBQUserNotificationAlertHeaderKey, "Library Downgraded"},
                    {kBQUserNotificationAlertMessageKey, "The media library must be rebuilt."},
                    {kBQUserNotificationDefaultButtonTitleKey, "Rebuild Library"},
                    {kBQUserNotificationAlternateButtonTitleKey, "Later"}}));
    // Unanswered, the client has nothing to say and goes on waiting.
    auto response = un::responseOf(1);
    ASSERT_TRUE(response.ok());
    EXPECT_FALSE(response->has_value());
    EXPECT_TRUE(client_->running());
    EXPECT_EQ(contents(out_), "");
    ASSERT_EQ(watchPrompt("allow"), 0);
    EXPECT_EQ(client_->wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(contents(out_), "button=1 own-thread=1\n");
}

TEST_F(JTRSystemDialogProcessTest, EachAnswerGivesItsButton) {
    struct Case {
        const char* answer;
        const char* output;
    };
    for (const Case& c :
         {Case{"allow", "button=1 own-thread=1\n"}, Case{"deny", "button=2 own-thread=1\n"},
          Case{"cancel", "button=0 own-thread=1\n"}}) {
        SCOPED_TRACE(c.answer);
        out_ = device_.scratch(std::string("dialog_client.") + c.answer);
        ASSERT_TRUE(un::scriptResponses({c.answer}).ok());
        present();
        EXPECT_EQ(client_->wait(std::chrono::seconds(10)), 0);
        EXPECT_EQ(contents(out_), c.output);
    }
}

TEST(JTRSystemDialog, ResponseFlagsNameTheButtonByTheirLowBits) {
    struct Case {
        uint32_t flags;
        int64_t button;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 0}, Case{0x105, 2}}) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(platform::mediaservices::JTRSystemDialog::buttonIdentifierForResponse(c.flags),
                  c.button);
    }
}

} // namespace
