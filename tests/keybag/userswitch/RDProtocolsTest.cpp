// The typed user-switch protocols put on the wire exactly what the service's clients were
// built against: these rows are the old hand-written tables.
#include "keybag/userswitch/RDProtocols.h"
#include "platform/tube/Interface.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lockvaultd {
namespace {

using platform::tube::ArgType;
using platform::tube::Param;

struct WireMethod {
    const char* selector;
    std::vector<Param> arguments;
    bool hasReply;
    std::vector<Param> reply;
};

const Param kPid{ArgType::Integer};
const Param kTask{ArgType::Dictionary};
const Param kData{ArgType::Data, true};
const Param kError{ArgType::Error, true};

std::vector<WireMethod> serverMethods() {
    return {
        {"registerUserSwitchStakeholderForPID:completionHandler:", {kPid}, true, {kError}},
        {"registerCriticalUserSwitchStakeholderForPID:completionHandler:", {kPid}, true, {kError}},
        {"registerBubblePopStakeholderForPID:completionHandler:", {kPid}, true, {kError}},
        {"registerUserSyncStakeholderForPID:bootstrapServiceName:completionHandler:",
         {kPid, Param(ArgType::String)}, true, {kError}},
        {"unregisterStakeholderForPID:status:reason:completionHandler:",
         {kPid, Param(ArgType::Integer), Param(ArgType::String, true)}, true, {kError}},
        {"switchToUser:passcodeData:context:pid:completionHandler:",
         {Param(ArgType::Dictionary), kData, kData, kPid}, true, {kError}},
        {"switchToUser:passcodeData:context:preferences:pid:completionHandler:",
         {Param(ArgType::Dictionary), kData, kData, Param(ArgType::Dictionary, true), kPid},
         true, {kError}},
        {"switchToLoginUserWithPID:completionHandler:", {kPid}, true, {kError}},
        {"loginComplete", {}, false, {}},
        {"terminateSyncBubbleForPID:completionHandler:", {kPid}, true, {kError}},
        {"resumeSyncBubbleForPID:completionHandler:", {kPid}, true, {kError}},
        {"addUserSwitchBlockingTask:forPID:", {kTask, kPid}, false, {}},
        {"removeUserSwitchBlockingTask:forPID:", {kTask, kPid}, false, {}},
        {"addUserSwitchBlockingTask:forPID:completionHandler:", {kTask, kPid}, true, {kError}},
        {"removeUserSwitchBlockingTask:forPID:completionHandler:", {kTask, kPid}, true, {kError}},
        {"fetchUserSwitchBlockingTaskListWithCompletionHandler:", {}, true,
         {Param(ArgType::Array)}},
        {"addUserSyncTask:forPID:", {kTask, kPid}, false, {}},
        {"removeUserSyncTask:forPID:", {kTask, kPid}, false, {}},
        {"addUserSyncTask:forPID:completionHandler:", {kTask, kPid}, true, {kError}},
        {"removeUserSyncTask:forPID:completionHandler:", {kTask, kPid}, true, {kError}},
        {"suspendUserQuotaForPID:completionHandler:", {kPid}, true, {kError}},
        {"reengageUserQuotaForPID:completionHandler:", {kPid}, true, {kError}},
    };
}

std::vector<WireMethod> clientMethods() {
    return {
        {"willSwitchToUser:completionHandler:", {Param(ArgType::Dictionary)}, true, {}},
        {"readyToSwitchToUser:completionHandler:", {Param(ArgType::Dictionary)}, true, {}},
        {"userSwitchTaskListDidUpdate", {}, false, {}},
        {"uploadContentWithCompletionHandler:", {}, true, {}},
        {"bubbleDidPop", {}, false, {}},
    };
}

void expectSame(const std::vector<Param>& actual, const std::vector<Param>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].type, expected[i].type);
        EXPECT_EQ(actual[i].nullable, expected[i].nullable);
    }
}

void expectWire(const platform::tube::Interface& interface, const char* name,
                const std::vector<WireMethod>& expected) {
    EXPECT_EQ(interface.name(), name);
    ASSERT_EQ(interface.methods().size(), expected.size());
    for (const auto& method : expected) {
        SCOPED_TRACE(method.selector);
        const auto* found = interface.find(method.selector);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->hasReply, method.hasReply);
        expectSame(found->arguments, method.arguments);
        expectSame(found->reply, method.reply);
    }
}

TEST(RDProtocolsTest, TheServerProtocolIsTheWireTable) {
    expectWire(*RDServerInterface(), "RDServer", serverMethods());
}

TEST(RDProtocolsTest, TheClientProtocolIsTheWireTable) {
    expectWire(*RDClientInterface(), "RDClient", clientMethods());
}

} // namespace
} // namespace lockvaultd
