// The application-manager service of wareferryd under svcmgr, called by signed clients: each
// request is allowed by its own name in the caller's "allowedSPI" list and handed to the phone;
// any other caller gets code 27 and nothing is sent.
#include "tests/appinstall/FRYDaemonProcessFixture.h"

#include <future>

namespace {

using frytest::typeOf;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

class FRYApplicationManagerProcessTest : public frytest::FRYDaemonProcessFixture {
protected:
    std::future<Dictionary> askLater(const std::string& client, std::vector<std::string> args) {
        return std::async(std::launch::async, [this, client, args] { return ask(client, args); });
    }
};

TEST_F(FRYApplicationManagerProcessTest, ACallerWithoutTheRequestInItsListIsRejected) {
    struct Case {
        const char* client;
        std::vector<std::string> args;
        const char* spi;
        const char* requestType;
    };
    const Case cases[] = {
        {"plain", {"remove"}, "RemoveApplicationUserData", "remove user application data from wristel"},
        // The right name, as a string rather than in a list.
        {"string", {"remove"}, "RemoveApplicationUserData", "remove user application data from wristel"},
        {"true", {"install", "com.example.watchapp"}, "InstallDialkitApp", "install dialkit application from companion"},
        {"list", {"icon", "com.example.watchapp", "2"}, "IconForDialkitApp", "icon for dialkit application"},
        {"list", {"install", "com.example.watchapp"}, "InstallDialkitApp", "install dialkit application from companion"},
        {"plain", {"list"}, "availableAppsOnCompanion", "list of available compatible apps on companion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.args[0]);
        Dictionary reply = ask(c.client, c.args);
        EXPECT_EQ(errorCode(reply), 27) << platform::getOr<std::string>(reply, "failed", "");
        const std::string text = errorText(reply);
        EXPECT_EQ(text.rfind("Process wareferry_manager_client_" + std::string(c.client) + " (pid ", 0), 0u) << text;
        EXPECT_NE(text.find(std::string(") is missing the value ") + c.spi +
                            " for the com.velbin.wareferryd.allowedSPI entitlement so rejecting " + c.requestType +
                            " request."),
                  std::string::npos)
            << text;
        EXPECT_EQ(reply.count("list") + reply.count("icon"), 0u);
    }
    EXPECT_NE(occurrences("entitlement so rejecting"), 0u) << "the rejections are logged";
    // Nothing reached the phone for them.
    EXPECT_FALSE(nextSync([](const phone::LinkSend& s) { return typeOf(s) != 2; }, std::chrono::seconds(2)));
}

TEST_F(FRYApplicationManagerProcessTest, AnInstallRequestCompletesBeforeThePhoneAnswers) {
    Dictionary reply = ask("all", {"install", "com.example.watchapp"});
    EXPECT_EQ(reply, Dictionary{});
    // The phone gets the request only now, and never answers it.
    auto request = nextSyncOfType(15);
    ASSERT_TRUE(request);
    EXPECT_EQ(platform::getOr<Array>(request->payload.asDictionary(), "BL", Array{}), (Array{"com.example.watchapp"}));
}

TEST_F(FRYApplicationManagerProcessTest, ListAndIconRequestsCarryThePhonesAnswerBack) {
    // Entitled to the list alone: it is forwarded and answered.
    auto list = askLater("list", {"list"});
    auto asked = nextSyncOfType(17);
    ASSERT_TRUE(asked);
    const Array apps{Dictionary{{"B", "com.example.watchapp"}, {"N", "Watch App"}}};
    ASSERT_TRUE(answer(*asked, {{"IO", apps}}));
    EXPECT_EQ(list.get(), (Dictionary{{"list", apps}}));

    auto icon = askLater("all", {"icon", "com.example.watchapp", "3"});
    auto iconAsked = nextSyncOfType(19);
    ASSERT_TRUE(iconAsked);
    EXPECT_EQ(platform::getOr<std::string>(iconAsked->payload.asDictionary(), "BI", ""), "com.example.watchapp");
    EXPECT_EQ(platform::getOr<uint64_t>(iconAsked->payload.asDictionary(), "IV", 0), 3u);
    ASSERT_TRUE(answer(*iconAsked, {{"ID", Data{0x89, 'P', 'N', 'G'}}}));
    EXPECT_EQ(icon.get(), (Dictionary{{"icon", Data{0x89, 'P', 'N', 'G'}}}));

    // The phone's error code fails the request.
    auto failed = askLater("all", {"list"});
    auto again = nextSyncOfType(17);
    ASSERT_TRUE(again);
    ASSERT_TRUE(answer(*again, {{"E", 5}}));
    EXPECT_EQ(errorCode(failed.get()), 5);
}

TEST_F(FRYApplicationManagerProcessTest, AnEntitledWipeOfUserDataSucceedsWithNoAppsInstalled) {
    EXPECT_EQ(ask("all", {"remove"}), Dictionary{});
}

} // namespace
