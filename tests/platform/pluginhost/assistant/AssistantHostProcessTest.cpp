// The assistant host on a device: svcmgr starts it with a dummy plug-in whose commands drive
// the host's scriptable now-playing player; signed test clients script the player, perform
// commands by class name and read back what the player was sent.
#include "platform/assistant/OBCQErrorCodes.h"
#include "platform/nowplaying/RemotecueFunctions.h"
#include "platform/pluginhost/assistant/AssistantHostProtocol.h"
#include "platform/pluginhost/assistant/launch/AssistantHostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::assistant;
using namespace platform::pluginhost::assistant;
using namespace pluginhosttest;
using platform::Array;
using platform::Dictionary;
using platform::Value;

const Value kNone("(null)");

Dictionary succeeded() {
    return {{"class", "CommandSucceeded"}, {"answeredOnGlobalQueue", true}};
}
Dictionary failed(std::optional<int64_t> code) {
    Dictionary d{{"class", "CommandFailed"}, {"answeredOnGlobalQueue", true}};
    if (code)
        d["errorCode"] = *code;
    return d;
}

const Array kOptions{
    Dictionary{{"type", int64_t(0)}, {"identifier", "en"}},
    Dictionary{{"type", int64_t(1)}, {"identifier", "fr"}, {"displayName", "Français"}}};

class AssistantHostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_
                        .addService(AssistantHostServiceDefinition(AssistantHostBuiltHostPath(),
                                                                   DUMMY_COMMAND_BUNDLE,
                                                                   "DummyCommandBundle"))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    ControlReply call(const std::string& selector, const Array& arguments, size_t replies = 1,
                      Caller caller = Caller::Entitled) {
        return callHost(device_, kAssistantHostControlService, selector, arguments, replies,
                        caller);
    }
    Value script(const Dictionary& d) {
        return call("scriptPlayer:withReply:", Array{d}).values.at(0);
    }
    ControlReply perform(const std::string& className, const Dictionary& properties = {}) {
        return call("perform:properties:withReply:", Array{className, properties}, 2);
    }
    Array sent() { return call("sentCommandsWithReply:", {}).values.at(0).asArray(); }

    testsupport::Device device_;
};

TEST_F(AssistantHostProcessTest, ACommandMeetsTheScriptedPlayer) {
    const Dictionary german{{"type", int64_t(0)}, {"identifier", "de"}};
    struct Case {
        const char* name;
        Dictionary script;
        Dictionary expected;
        bool sent;
    };
    auto statuses = [](Array list) {
        return Array{Dictionary{{"command", int64_t(27)}, {"statuses", std::move(list)}}};
    };
    const Case cases[] = {
        {"no statuses", {{"supportedCommands", Array{int64_t(27)}}}, succeeded(), true},
        {"a status that is no failure",
         {{"supportedCommands", Array{int64_t(28), int64_t(27)}},
          {"statuses", statuses({int64_t(0)})}},
         succeeded(),
         true},
        {"the first failing status",
         {{"supportedCommands", Array{int64_t(27)}},
          {"statuses", statuses({int64_t(0), int64_t(10), int64_t(2)})}},
         failed(10),
         true},
        {"command 27 not supported",
         {{"supportedCommands", Array{int64_t(28)}}},
         failed(OBCQCommandUnsupportedByAppErrorCode),
         false},
        {"no external form",
         {{"supportedCommands", Array{int64_t(27)}}, {"representationFails", true}},
         failed(OBCQCommandFailedErrorCode),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(script(c.script), kNone);
        auto reply = perform("DummySetAudioTrack", {{"desiredOptionId", "de"}});
        ASSERT_EQ(reply.values.size(), 2u) << reply.err;
        EXPECT_EQ(reply.values[0], Value(c.expected));
        auto commands = sent();
        ASSERT_EQ(commands.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const auto& d = commands[0].asDictionary();
            EXPECT_EQ(d.at("command"), Value(int64_t(27)));
            EXPECT_EQ(d.at("languageOption"), Value(german));
        }
    }
}

TEST_F(AssistantHostProcessTest, TheInfoDictionaryGivesTheOptionsAndItsAbsenceTheError) {
    struct Case {
        const char* name;
        Dictionary script;
        Dictionary expected;
    };
    const Case cases[] = {
        {"something plays",
         {{"info", Dictionary{{"languageOptions", kOptions}}}},
         Dictionary{{"class", "GetAudioTracksAndSubtitleOptionsCompleted"},
                    {"languageOptions", kOptions},
                    {"answeredOnGlobalQueue", true}}},
        {"an entry of another shape is left out",
         {{"info", Dictionary{{"languageOptions",
                               Array{kOptions[0], Dictionary{{"type", "audio"}}, int64_t(3)}}}}},
         Dictionary{{"class", "GetAudioTracksAndSubtitleOptionsCompleted"},
                    {"languageOptions", Array{kOptions[0]}},
                    {"answeredOnGlobalQueue", true}}},
        {"nothing plays: error 27", {}, failed(OBCQVideoNothingPlayingErrorCode)},
        {"another error", {{"infoErrorCode", int64_t(5)}}, failed(std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(script(c.script), kNone);
        auto reply = perform("DummyListOptions");
        ASSERT_EQ(reply.values.size(), 2u) << reply.err;
        EXPECT_EQ(reply.values[0], Value(c.expected));
    }
}

TEST_F(AssistantHostProcessTest, ClassesByNameAndRequestsThatCannotBeServed) {
    EXPECT_EQ(call("commandClassesWithReply:", {}).values,
              (Array{Value(Array{"DummySetAudioTrack", "DummyListOptions"})}));
    auto unknown = perform("NoSuchCommand");
    ASSERT_EQ(unknown.values.size(), 2u) << unknown.err;
    EXPECT_EQ(unknown.values[0], kNone);
    EXPECT_NE(errorIn(unknown.values[1]), "");

    // A script of the wrong shape changes nothing.
    ASSERT_EQ(script({{"supportedCommands", Array{int64_t(27)}}}), kNone);
    for (const auto& bad : {Dictionary{{"supportedCommands", Array{"27"}}},
                            Dictionary{{"statuses", Array{Dictionary{{"command", int64_t(27)}}}}},
                            Dictionary{{"info", "playing"}}}) {
        EXPECT_NE(errorIn(script(bad)), "");
    }
    EXPECT_EQ(perform("DummySetAudioTrack", {{"desiredOptionId", "de"}}).values.at(0),
              Value(succeeded()));

    auto refused = call("scriptPlayer:withReply:", Array{Dictionary{}}, 1, Caller::NotEntitled);
    ASSERT_EQ(refused.values.size(), 1u) << refused.err;
    EXPECT_NE(errorIn(refused.values[0]).find("not entitled"), std::string::npos);
    EXPECT_EQ(sent().size(), 1u);
}

} // namespace
