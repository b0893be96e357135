/*
 * Tests the library's constants and pure helpers without a daemon or connection. Most tests walk a
 * table in a loop, and the trace or the streamed value tells which entry failed. No fixture or
 * state is shared, so the tests can run in any order. The shared names, interface sizes and error
 * codes are pinned here because both ends of a connection have to agree on them.
 */
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tetherlink/TQPrivateTUBEManager.h"
#include "platform/tetherlink/TQTUBEManager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace platform;
using namespace platform::tetherlink;

TEST(TQNamesTest, EachSharedNameIsSetAndNoTwoAreAlike) {
    const char* names[] = {
        TQServiceIncreasedPriorityTrafficEntitlement, TQServiceAlwaysReachableEntitlement,
        TQPrivateServiceComplicationsManagerEntitlement, TQPrivateServiceTestToolEntitlement,
        TQServiceListenerResumedNotification, TQPrivateServiceShouldConnectNotification,
        kTQServiceName, kTQPrivateServiceName,
    };
    const char* fileNames[] = {
        TQSessionFilePersistentFileName, TQFileTransferDataFileName, TQFileTransferResultsFileName,
        TQUserInfoTransferObjectFileName, TQUserInfoTransferResultsFileName, TQComplicationUserInfoIDFileName,
        TQApplicationContextFileName, TQUserInfoTransferWireDataFileName,
    };
    // One set spans both arrays, so a file name equal to a service name or an entitlement fails
    // too. `*n &&` rejects an empty string before insert, whose `second` is false for a duplicate.
    std::set<std::string> seen;
    for (const char* n : names)
        EXPECT_TRUE(*n && seen.insert(n).second) << n;
    for (const char* n : fileNames) {
        EXPECT_TRUE(*n && seen.insert(n).second) << n;
        // A file name has to be a single path component; a slash would make it point into another
        // folder once joined to one.
        EXPECT_EQ(std::string(n).find('/'), std::string::npos) << n;
    }
    // The std::string on the left makes this a comparison of text, not of addresses.
    EXPECT_NE(std::string(TQFileTransferResultErrorKey), TQUserInfoTransferResultErrorKey);
}

// The method counts are exact, so adding or dropping a protocol method means changing its row
// here. The selector is spelled out as text, so a changed spelling fails even if both services
// were changed together.
TEST(TQNamesTest, TheFourInterfacesAreTheProtocolsOfBothServices) {
    struct Case {
        std::shared_ptr<const tube::Interface> interface;
        const char* name;
        size_t methods;
        const char* aSelector;
    };
    const Case cases[] = {
        {TQTUBEManager::daemonInterface(), "TQTUBEManagerDaemonProtocol", 11,
         "sessionReadyForInitialStateForClientPairingID:supportsActiveDeviceSwitch:withErrorHandler:"},
        {TQTUBEManager::clientInterface(), "TQTUBEManagerClientProtocol", 10, "handleSentMessageWithIdentifier:error:"},
        {TQPrivateTUBEManager::privateDaemonInterface(), "TQTUBEPrivateManagerDaemonProtocol", 2, "reconnect"},
        {TQPrivateTUBEManager::privateClientInterface(), "TQTUBEPrivateManagerClientProtocol", 3,
         "isExtensionPrivileged:completionHandler:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.interface->name(), c.name);
        EXPECT_EQ(c.interface->methods().size(), c.methods);
        EXPECT_TRUE(c.interface->find(c.aSelector));
    }
}

TEST(TQErrorTest, EveryCodeOfTheDomainHasItsDescriptionAndDetailsAreKept) {
    for (int64_t code = 7001; code <= 7017; ++code) {
        SCOPED_TRACE(code);
        Error e = tqErrorWithCode(code);
        EXPECT_EQ(e.domain(), kTQErrorDomain);
        EXPECT_EQ(e.code(), code);
        // Asserted first, because the next line compares a string with this pointer and must not
        // be given null.
        ASSERT_TRUE(TQErrorDescription(code));
        EXPECT_EQ(e.localizedDescription(), TQErrorDescription(code));
    }
    // The neighbours on both sides of 7001 to 7017 have no description, which pins the ends of the
    // range.
    EXPECT_EQ(TQErrorDescription(7000), nullptr);
    EXPECT_EQ(TQErrorDescription(7018), nullptr);

    // Given details are merged with the standard description, but a description among them wins
    // over the standard one.
    Error withInfo = tqErrorWithCode(TQErrorNotReachable, Dictionary{{"extra", 1}});
    EXPECT_EQ(withInfo.userInfo().at("extra"), Value(1));
    EXPECT_EQ(withInfo.localizedDescription(), TQErrorDescription(TQErrorNotReachable));
    Error ownDescription = tqErrorWithCode(TQErrorNotReachable, Dictionary{{kErrorDescriptionKey, "mine"}});
    EXPECT_EQ(ownDescription.localizedDescription(), "mine");
}

TEST(TQErrorTest, AReceivedCodeBecomesItsErrorZeroIsSuccessAndAStrangeOneTheGenericError) {
    EXPECT_FALSE(tqErrorFromReceivedCode(0));
    for (int64_t code : {7001, 7007, 7009, 7013, 7014, 7015, 7017}) {
        auto e = tqErrorFromReceivedCode(code);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), code);
        EXPECT_EQ(e->domain(), kTQErrorDomain);
    }
    // Codes outside the range become the generic error, with the received number kept in the user
    // info. 4294967295 does not fit a signed 32-bit integer, so narrowing on the way would show
    // here.
    for (int64_t code : {int64_t(1), int64_t(7000), int64_t(7018), int64_t(4294967295)}) {
        auto e = tqErrorFromReceivedCode(code);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), TQErrorGenericError);
        EXPECT_EQ(e->userInfo().at(kTQReceivedErrorCodeKey), Value(code));
    }
}

TEST(TQHelpersTest, AComplicationIdentifierGivesBackItsTransferIdentifierAndOthersGiveNone) {
    const std::string transfer = "8C2F4A0E-5B6D-4E1F-9A3B-2C7D8E9F0A1B";
    const std::string complication = TQComplicationIdentifierFromTransferIdentifier(transfer);
    EXPECT_NE(complication, transfer);
    EXPECT_EQ(TQTransferIdentifierFromComplicationIdentifier(complication), transfer);
    // A complication identifier built from an empty transfer identifier has nothing to give back,
    // so it yields none instead of an empty string.
    for (const std::string& other : {transfer, std::string(""), TQComplicationIdentifierFromTransferIdentifier("")})
        EXPECT_FALSE(TQTransferIdentifierFromComplicationIdentifier(other)) << other;
}

TEST(TQHelpersTest, ACollectionPrintsOnOneLine) {
    struct Case {
        Value collection;
        const char* text;
    };
    const Case cases[] = {
        {Value(Array{}), "[]"},
        {Value(Array{Value("a"), Value("b")}), "[a, b]"},
        {Value(Dictionary{{"k", Value(Array{Value("x")})}, {"n", Value()}}), "{k: [x], n: (null)}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQCompactStringFromCollection(c.collection), c.text);
    // The set is already sorted, so "b", "a" prints as [a, b]. For the newline inside an element,
    // the test requires only that it does not survive.
    EXPECT_EQ(TQCompactStringFromCollection(std::set<std::string>{"b", "a"}), "[a, b]");
    EXPECT_EQ(TQCompactStringFromCollection(std::vector<std::string>{"z\nq"}).find('\n'), std::string::npos);
}

} // namespace
