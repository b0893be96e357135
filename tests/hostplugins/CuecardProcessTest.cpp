// The video commands bundle in the assistant host under svcmgr: each command's class made by
// name and performed against the host's scripted now-playing player.
#include "platform/assistant/OBCQErrorCodes.h"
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
const Dictionary kSucceeded{{"class", "CommandSucceeded"}};

Dictionary failed(std::optional<int64_t> code) {
    Dictionary d{{"class", "CommandFailed"}};
    if (code)
        d["errorCode"] = *code;
    return d;
}

Dictionary option(int64_t type, const char* identifier = nullptr) {
    Dictionary d{{"type", type}};
    if (identifier)
        d["identifier"] = identifier;
    return d;
}

class CuecardProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(AssistantHostBuiltBundlePath().empty());
        ASSERT_TRUE(device_
                        .addService(AssistantHostServiceDefinition(AssistantHostBuiltHostPath(),
                                                                   AssistantHostBuiltBundlePath()))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    ControlReply call(const std::string& selector, const Array& arguments, size_t replies = 1) {
        return callHost(device_, kAssistantHostControlService, selector, arguments, replies);
    }
    void script(const Dictionary& d) {
        ASSERT_EQ(call("scriptPlayer:withReply:", Array{d}).values, Array{kNone});
    }
    Value perform(const std::string& className, const Dictionary& properties = {}) {
        auto reply = call("perform:properties:withReply:", Array{className, properties}, 2);
        EXPECT_EQ(reply.values.size(), 2u) << reply.err;
        return reply.values.empty() ? Value() : reply.values[0];
    }
    Array sent() { return call("sentCommandsWithReply:", {}).values.at(0).asArray(); }

    testsupport::Device device_;
};

Array both() {
    return Array{int64_t(27), int64_t(28)};
}

Array statuses(int64_t command, Array list) {
    return Array{Dictionary{{"command", command}, {"statuses", std::move(list)}}};
}

TEST_F(CuecardProcessTest, EachCommandSendsItsOptionAndAnswersByTheReply) {
    struct Case {
        const char* name;
        const char* className;
        Dictionary properties;
        Dictionary script;
        std::optional<int64_t> command; // none: nothing sent
        Dictionary option;
        Dictionary result;
    };
    const Case cases[] = {
        {"default audio",
         "QCRSetDefaultAudioTrack",
         {},
         {{"supportedCommands", both()}},
         27,
         option(0),
         kSucceeded},
        {"an audio track",
         "QCRSetAudioTrack",
         {{"desiredOptionId", "de"}},
         {{"supportedCommands", both()}},
         27,
         option(0, "de"),
         kSucceeded},
        {"subtitles off",
         "QCRTurnOffSubtitles",
         {},
         {{"supportedCommands", both()}},
         28,
         option(1),
         kSucceeded},
        {"automatic subtitles",
         "QCRSetAutoSubtitles",
         {},
         {{"supportedCommands", both()}},
         27,
         option(1),
         kSucceeded},
        {"subtitles on",
         "QCRTurnOnSubtitles",
         {{"desiredOptionId", "fr"}},
         {{"supportedCommands", both()}},
         27,
         option(1, "fr"),
         kSucceeded},
        {"not supported",
         "QCRTurnOffSubtitles",
         {},
         {{"supportedCommands", Array{int64_t(27)}}},
         std::nullopt,
         {},
         failed(OBCQCommandUnsupportedByAppErrorCode)},
        {"statuses 0, 10",
         "QCRTurnOnSubtitles",
         {{"desiredOptionId", "fr"}},
         {{"supportedCommands", both()}, {"statuses", statuses(27, {int64_t(0), int64_t(10)})}},
         27,
         option(1, "fr"),
         failed(OBCQVideoNothingPlayingErrorCode)},
        {"status 3",
         "QCRSetAutoSubtitles",
         {},
         {{"supportedCommands", both()}, {"statuses", statuses(27, {int64_t(3)})}},
         27,
         option(1),
         kSucceeded},
        {"status 1",
         "QCRSetDefaultAudioTrack",
         {},
         {{"supportedCommands", both()}, {"statuses", statuses(27, {int64_t(1), int64_t(2)})}},
         27,
         option(0),
         failed(OBCQNoSuchContentErrorCode)},
        {"status 2",
         "QCRTurnOffSubtitles",
         {},
         {{"supportedCommands", both()}, {"statuses", statuses(28, {int64_t(7), int64_t(2)})}},
         28,
         option(1),
         failed(OBCQCommandFailedErrorCode)},
        {"no external form",
         "QCRSetAudioTrack",
         {{"desiredOptionId", "de"}},
         {{"supportedCommands", both()}, {"representationFails", true}},
         std::nullopt,
         {},
         failed(OBCQCommandFailedErrorCode)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        EXPECT_EQ(perform(c.className, c.properties), Value(c.result));
        auto commands = sent();
        ASSERT_EQ(commands.size(), c.command ? 1u : 0u);
        if (!c.command)
            continue;
        const auto& d = commands[0].asDictionary();
        EXPECT_EQ(d.at("command"), Value(*c.command));
        EXPECT_EQ(d.at("languageOption"), Value(c.option));
    }
}

TEST_F(CuecardProcessTest, TheListingAnswersTheOptionsOrWhyThereAreNone) {
    const Array options{option(0, "en"), option(1, "fr")};
    struct Case {
        const char* name;
        Dictionary script;
        Dictionary result;
    };
    const Case cases[] = {
        {"something plays",
         {{"info", Dictionary{{"languageOptions", options}}}},
         Dictionary{{"class", "GetAudioTracksAndSubtitleOptionsCompleted"},
                    {"languageOptions", options}}},
        {"nothing plays: error 27", {}, failed(OBCQVideoNothingPlayingErrorCode)},
        {"another error", {{"infoErrorCode", int64_t(5)}}, failed(std::nullopt)},
        {"information without options",
         {{"info", Dictionary{{"title", "Film"}}}},
         failed(std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        EXPECT_EQ(perform("QCRGetAudioTracksAndSubtitleOptions"), Value(c.result));
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(CuecardProcessTest, TheSixCommandClassesAreMadeByName) {
    EXPECT_EQ(call("commandClassesWithReply:", {}).values,
              (Array{Value(Array{"QCRSetDefaultAudioTrack", "QCRSetAudioTrack",
                                 "QCRTurnOffSubtitles", "QCRSetAutoSubtitles", "QCRTurnOnSubtitles",
                                 "QCRGetAudioTracksAndSubtitleOptions"})}));
    auto unknown =
        call("perform:properties:withReply:", Array{"OBCQVideoTurnOffSubtitles", Dictionary{}}, 2);
    ASSERT_EQ(unknown.values.size(), 2u) << unknown.err;
    EXPECT_NE(errorIn(unknown.values[1]), "");
}

} // namespace
