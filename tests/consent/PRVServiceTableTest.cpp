#include "consent/PRVServiceTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace grantd;

TEST(PRVServiceTable, OnlyExactRowNamesHaveAttributes) {
    for (const char* name : {"kPRVServiceAll", "kPRVClientAll", "", "kprvservicephotos",
                             "KPRVSERVICEPHOTOS", "kPRVServicePhoto", "kPRVServicePhotos "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(service_attributes_for_name(name), nullptr);
    }
    const auto* photos = service_attributes_for_name("kPRVServicePhotos");
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->service, "kPRVServicePhotos");
}

TEST(PRVServiceTable, TwentyFourDistinctRows) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < PRVServiceCount(); ++i) {
        const auto& row = PRVServiceAt(i);
        names.insert(std::string(row.service));
        EXPECT_EQ(service_attributes_for_name(row.service), &row);
    }
    EXPECT_EQ(PRVServiceCount(), 24u);
    EXPECT_EQ(names.size(), 24u);
}

TEST(PRVServiceTable, AttributesThatSteerDecisions) {
    const auto* add = service_attributes_for_name("kPRVServicePhotosAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->purposeKey, "JXPhotoLibraryAddUsageDescription");
    EXPECT_EQ(add->secondaryPurposeKey, "JXPhotoLibraryUsageDescription");
    EXPECT_EQ(add->minimumSdkVersion, 0xB0000u);
    EXPECT_TRUE(add->sandboxExtension);

    const auto* visage = service_attributes_for_name("kPRVServiceVisagekey");
    ASSERT_NE(visage, nullptr);
    EXPECT_TRUE(visage->allowedForPlatformBinaries);
    EXPECT_EQ(visage->minimumSdkVersion, 0xB0000u);

    const auto* seabright = service_attributes_for_name("kPRVServiceSeabright");
    ASSERT_NE(seabright, nullptr);
    EXPECT_TRUE(seabright->revocable && seabright->disableAlert && seabright->defaultAllow);
    EXPECT_TRUE(seabright->purposeKey.empty());

    const auto* camera = service_attributes_for_name("kPRVServiceCamera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->sandboxOperationForDelegation, "device-camera");
    EXPECT_FALSE(camera->minimumSdkVersion.has_value());

    // No row carries these two.
    for (std::size_t i = 0; i < PRVServiceCount(); ++i) {
        EXPECT_FALSE(PRVServiceAt(i).unrestrictedCheckAuditToken);
        EXPECT_FALSE(PRVServiceAt(i).trackAccessTimes);
    }
}
