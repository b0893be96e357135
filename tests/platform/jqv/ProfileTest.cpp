#include "tests/platform/jqv/JQVTestFixture.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/TrustStore.h"
#include "platform/notify/Notify.h"

#include <filesystem>

using namespace platform;
using jqvtest::JQVTest;

namespace {

std::vector<std::string> installedUUIDs() {
    std::vector<std::string> out;
    EXPECT_EQ(JQVEnumerateInstalledProvisioningProfiles([&](const JQVProfileRef& p) {
                  out.push_back(JQVProvisioningProfileGetUUID(p).value_or("?"));
              }),
              0u);
    return out;
}

} // namespace

TEST_F(JQVTest, ProfileCreatedFromBytesReadsItsFields) {
    auto fields = profileFields();
    auto profile = JQVProfileCreateWithData(profileBytes(fields));
    ASSERT_TRUE(profile);
    EXPECT_EQ(JQVProvisioningProfileGetUUID(profile), fields.uuid);
    EXPECT_EQ(JQVProvisioningProfileGetName(profile), "Team Profile");
    ASSERT_TRUE(JQVProvisioningProfileGetExpirationDate(profile));
    EXPECT_EQ(int64_t(JQVProvisioningProfileGetExpirationDate(profile)->secondsSinceReference()),
              int64_t(fields.expirationDate.secondsSinceReference()));
    EXPECT_EQ(JQVProfileGetValue(profile, "Entitlements"), Value(fields.entitlements));
    EXPECT_FALSE(JQVProfileGetValue(profile, "NoSuchKey"));

    std::string file = dir_->file("embedded.mobileprovision");
    auto bytes = profileBytes(fields);
    ASSERT_TRUE(writeFileAtomically(file, std::string(bytes.begin(), bytes.end())));
    auto fromFile = JQVProfileCreateWithFile(file);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(JQVProvisioningProfileGetUUID(fromFile), fields.uuid);
    EXPECT_FALSE(JQVProfileCreateWithFile(dir_->file("missing.mobileprovision")));
}

TEST_F(JQVTest, BytesThatAreNoSignedProfileMakeNoProfile) {
    auto good = profileBytes(profileFields());
    Data tampered = good;
    // The plist sits inside the signed content: change a character of it.
    std::string text(tampered.begin(), tampered.end());
    auto at = text.find("Team Profile");
    ASSERT_NE(at, std::string::npos);
    tampered[at] = 'X';
    auto notPlist = xosign::makeProfile(Value("just a string"), software_);
    const struct {
        const char* name;
        Data bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", Data(300, 0x30)},
        {"truncated", Data(good.begin(), good.begin() + long(good.size() / 2))},
        {"content changed after signing", tampered},
        {"content is no dictionary", *notPlist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(JQVProfileCreateWithData(c.bytes));
    }
}

TEST_F(JQVTest, InstallPostsTheNotificationAndEnumerateAndRemoveSeeTheStore) {
    int token = -1;
    ASSERT_EQ(notify_register_check(kJQVProvisioningProfileInstalledNotification, &token),
              NOTIFY_STATUS_OK);
    int posted = 0;
    notify_check(token, &posted);

    auto first = profileFields(), second = profileFields();
    installProfile(first);
    notify_check(token, &posted);
    EXPECT_EQ(posted, 1);
    installProfile(second);
    EXPECT_TRUE(std::filesystem::exists(DevicePath(jqv::kProfileStoreDevicePath) + "/" +
                                        first.uuid + ".mobileprovision"));

    auto uuids = installedUUIDs();
    std::sort(uuids.begin(), uuids.end());
    std::vector<std::string> want{first.uuid, second.uuid};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(uuids, want);

    EXPECT_EQ(JQVRemoveProvisioningProfile(first.uuid), 0u);
    EXPECT_EQ(installedUUIDs(), std::vector<std::string>{second.uuid});
    EXPECT_EQ(JQVRemoveProvisioningProfile(first.uuid), kJQVErrorProfileNotInstalled);
    EXPECT_EQ(JQVRemoveProvisioningProfile("../../../System/Library/Security/JQVPlatformRoot.cer"),
              kJQVErrorInvalidArgument);
    EXPECT_TRUE(std::filesystem::exists(DevicePath(jqv::kPlatformRootDevicePath)));
    notify_cancel(token);
}

TEST_F(JQVTest, OnlyProfilesThePlatformSignedAreMadeOrInstalled) {
    auto fields = profileFields();
    auto selfMade = xosign::makeProfile(fields, developer_);
    ASSERT_TRUE(selfMade);
    EXPECT_TRUE(jqv::JQVProfile::parse(*selfMade));
    auto created = jqv::JQVProfile::createWithData(*selfMade);
    ASSERT_FALSE(created);
    EXPECT_EQ(uint32_t(created.error().code()), kJQVErrorProfileUntrusted);
    EXPECT_FALSE(JQVProfileCreateWithData(*selfMade));

    auto badUuid = fields;
    badUuid.uuid = "../escape";
    EXPECT_EQ(JQVInstallProvisioningProfile(JQVProfileCreateWithData(profileBytes(badUuid))),
              kJQVErrorProfileMalformed);
    EXPECT_EQ(JQVInstallProvisioningProfile(nullptr), kJQVErrorInvalidArgument);
    EXPECT_TRUE(installedUUIDs().empty());
}

TEST_F(JQVTest, ValidityDependsOnExpiryAndDevice) {
    auto fields = profileFields();
    auto universal = fields;
    universal.devices.clear();
    universal.allDevices = true;
    Date expiry = fields.expirationDate;
    Date before(expiry.secondsSinceReference() - 1), after(expiry.secondsSinceReference() + 1);
    const struct {
        const char* name;
        const xosign::ProfileFields& fields;
        std::string device;
        Date date;
        uint32_t result;
    } cases[] = {
        {"listed device before expiry", fields, deviceId(), before, 0},
        {"at expiry", fields, deviceId(), expiry, kJQVErrorProfileExpired},
        {"after expiry", fields, deviceId(), after, kJQVErrorProfileExpired},
        {"unlisted device", fields, "ffff", before, kJQVErrorProfileWrongDevice},
        {"no device", fields, "", before, kJQVErrorProfileWrongDevice},
        {"universal on any device", universal, "ffff", before, 0},
        {"universal after expiry", universal, "ffff", after, kJQVErrorProfileExpired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = JQVProfileCreateWithData(profileBytes(c.fields));
        ASSERT_TRUE(profile);
        EXPECT_EQ(JQVProvisioningProfileCheckValidity(profile, c.device, c.date), c.result);
    }
}
