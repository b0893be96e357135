// The access actions' archives: what the phone gets, and what of the phone's bytes becomes a
// change (only update and override actions, with the keys they need).
#include "consent/sync/PRVDSyncArchiveKeys.h"
#include "consent/sync/PRVDSyncChangeCoding.h"
#include "consent/sync/PRVDSyncOverrideAccessAction.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace grantd;
using platform::Value;
using platform::kz::KZChangeType;
namespace archiver = platform::archiver;

TEST(PRVDSyncChangeCodingTest, AnUpdateRoundTripsWithItsKeysAndTakesTheGivenChangeType) {
    PRVDSyncUpdateAccessAction sent("kPRVServiceReminders", std::nullopt, "com.velbin.app", 0);
    sent.setUpdateAccessActionStatus(2);
    sent.setSyncChangeType(1);
    auto data = PRVDSyncChangeCoding::dataFromChange(sent);
    ASSERT_FALSE(data.empty());
    // Class and key names appear as plain text in the archive, so a byte search shows which were
    // written.
    const std::string bytes(data.begin(), data.end());
    EXPECT_NE(bytes.find("PRVDSyncUpdateAccessAction"), std::string::npos);
    EXPECT_EQ(bytes.find(kPRVDSyncMasterClientIdentifierKey), std::string::npos); // none: not written

    // The change type travels beside the bytes, not in them: the decoded action must report the
    // argument given here.
    auto change = PRVDSyncChangeCoding::changeFromData(data, KZChangeType::Update);
    // The cast gives null both for a rejected archive and for an action of another class, so one
    // assertion covers both.
    auto got = std::dynamic_pointer_cast<PRVDSyncUpdateAccessAction>(change);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->serviceIdentifier(), "kPRVServiceReminders");
    EXPECT_FALSE(got->masterClientIdentifier());
    EXPECT_EQ(got->slaveClientIdentifier(), std::optional<std::string>("com.velbin.app"));
    EXPECT_EQ(got->clientType(), 0);
    EXPECT_EQ(got->updateAccessActionStatus(), 2u);
    // The sender never sets a version, so the 2 comes from the action's own encoding. An archive
    // without that key reads as 0, as MissingOptionalKeysReadAsDefaults shows.
    EXPECT_EQ(got->versionNumber(), 2);
    EXPECT_EQ(got->changeType(), KZChangeType::Update);
    // Class name, service and slave client joined by hyphens; the missing master client leaves no
    // trace.
    EXPECT_EQ(got->syncId(), "PRVDSyncUpdateAccessAction-kPRVServiceReminders-com.velbin.app");
}

TEST(PRVDSyncChangeCodingTest, AnOverrideRoundTrips) {
    PRVDSyncOverrideAccessAction sent("kPRVServiceMotion");
    auto change = PRVDSyncChangeCoding::changeFromData(PRVDSyncChangeCoding::dataFromChange(sent),
                                                       KZChangeType::Delete);
    auto got = std::dynamic_pointer_cast<PRVDSyncOverrideAccessAction>(change);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->serviceIdentifier(), "kPRVServiceMotion");
    EXPECT_EQ(got->changeType(), KZChangeType::Delete);
    // An override has no client, so its id ends with the service.
    EXPECT_EQ(got->syncId(), "PRVDSyncOverrideAccessAction-kPRVServiceMotion");
}

// An object under an action's class name whose keys are written by the case.
class Forged : public archiver::JXSecureCoding {
public:
    Forged(std::string name, std::function<void(archiver::JXKeyedArchiver&)> keys)
        : name_(std::move(name)), keys_(std::move(keys)) {}
    // The archiver records this name as the object's class, which lets a case pose as any action.
    // The view points into name_ and is valid only while the object lives.
    std::string_view classForCoder() const override { return name_; }
    void encodeWithCoder(archiver::JXKeyedArchiver& coder) const override { keys_(coder); }

private:
    std::string name_;
    std::function<void(archiver::JXKeyedArchiver&)> keys_;
};

// Builds an archive from a class name and a function that writes the keys, so a case can leave out
// a key or give it the wrong type, which the real actions' encoders would not do. Empty data means
// that archiving failed.
platform::Data forged(std::string name, std::function<void(archiver::JXKeyedArchiver&)> keys) {
    auto data = archiver::JXKeyedArchiver::archivedDataWithRootObject(
        archiver::ArchivedObject(std::make_shared<Forged>(std::move(name), std::move(keys))));
    return data ? *data : platform::Data();
}

TEST(PRVDSyncChangeCodingTest, ForeignOrMalformedBytesGiveNoChange) {
    struct Case {
        const char* what;
        platform::Data data;
    };
    const Case cases[] = {
        {"no archive", platform::Data{'b', 'p', 'l', 'i', 's', 't'}},
        {"a string root",
         *archiver::JXKeyedArchiver::archivedDataWithRootObject(Value("kPRVServiceCamera"))},
        {"another class", forged("PRVDSyncRequestAccessAction", [](auto& c) {
             // The service key is valid here, so the class name alone must cause the rejection.
             c.encodeObject(Value("kPRVServiceCamera"), kPRVDSyncServiceIdentifierKey);
         })},
        {"update without a service", forged("PRVDSyncUpdateAccessAction", [](auto& c) {
             // A status without a service is not enough, since the service is the one key an
             // update cannot do without.
             c.encodeObject(Value(uint64_t(2)), kPRVDSyncUpdateStatusKey);
         })},
        {"service of the wrong type", forged("PRVDSyncOverrideAccessAction", [](auto& c) {
             c.encodeObject(Value(int64_t(7)), kPRVDSyncServiceIdentifierKey);
         })},
        {"a client of the wrong type", forged("PRVDSyncUpdateAccessAction", [](auto& c) {
             c.encodeObject(Value("kPRVServiceCamera"), kPRVDSyncServiceIdentifierKey);
             // The service is correct, so the refusal comes from the client being data and not a
             // string. A client key that is absent is accepted, but one of the wrong type rejects
             // the whole change.
             c.encodeObject(Value(platform::Data{1, 2}), kPRVDSyncSlaveClientIdentifierKey);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rejection is a null pointer.
        EXPECT_FALSE(PRVDSyncChangeCoding::changeFromData(c.data, KZChangeType::Add));
    }
}

// Keys a phone may leave out read as their defaults.
TEST(PRVDSyncChangeCodingTest, MissingOptionalKeysReadAsDefaults) {
    // The service is the only key written, the least an update needs to decode.
    auto change = PRVDSyncChangeCoding::changeFromData(
        forged("PRVDSyncUpdateAccessAction",
               [](auto& c) { c.encodeObject(Value("kPRVServiceCamera"), kPRVDSyncServiceIdentifierKey); }),
        KZChangeType::Add);
    auto got = std::dynamic_pointer_cast<PRVDSyncUpdateAccessAction>(change);
    ASSERT_TRUE(got);
    // Status 0 is the one statusName calls "error", so an update that leaves its status out does
    // not read as an allow or a deny.
    EXPECT_EQ(got->updateAccessActionStatus(), 0u);
    EXPECT_FALSE(got->slaveClientIdentifier());
    EXPECT_EQ(got->versionNumber(), 0);
    // An absent client is spelled "(null)" in the id, so the id keeps its three parts.
    EXPECT_EQ(got->syncId(), "PRVDSyncUpdateAccessAction-kPRVServiceCamera-(null)");
}

TEST(PRVDSyncChangeCodingTest, StatusNames) {
    EXPECT_STREQ(PRVDSyncUpdateAccessAction::statusName(0), "error");
    EXPECT_STREQ(PRVDSyncUpdateAccessAction::statusName(5), "master_set_deny");
    // 6 is one past the named status 5 and gets the fallback text rather than a null pointer.
    EXPECT_STREQ(PRVDSyncUpdateAccessAction::statusName(6), "<unknown>");
}

} // namespace
