#include <gtest/gtest.h>

#include <dirent.h>

#include "installhelper/bundles/ZEBundleMetadata.h"
#include "installhelper/utilities/ZEErrors.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/TarnelError.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/TempDir.h"

using installhelper::ZEBundleMetadata;
using platform::fs::FileURL;

namespace {

// A coded class of another name, to stand where the record should be.
class NotMetadata : public platform::archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "ZEOtherRecord";
    std::string_view classForCoder() const override { return kClassName; }
    void encodeWithCoder(platform::archiver::JXKeyedArchiver& coder) const override {
        coder.encodeUInt32(7, "installType");
    }
};

class ZEBundleMetadataTest : public ::testing::Test {
protected:
    FileURL file(const std::string& name) const {
        return FileURL::fileURLWithPath(dir_.path() + "/" + name);
    }
    void write(const std::string& name, std::string_view bytes) {
        ASSERT_TRUE(platform::writeFileAtomically(file(name).path(), bytes));
    }
    testsupport::TempDir dir_{"zemetadata"};
};

TEST_F(ZEBundleMetadataTest, RoundTrips) {
    const auto cause = std::make_shared<const platform::Error>(platform::Error::posix(28, "full"));
    ZEBundleMetadata full;
    full.installDate = platform::Date::fromUnix(1700000000.5);
    full.installBuildVersion = "21R300";
    full.installType = 3;
    full.placeholderFailureReason = 2;
    full.placeholderFailureUnderlyingError = std::make_shared<const platform::Error>(
        ZEInstallerErrorDomain, 21, platform::Dictionary{{platform::kErrorDescriptionKey, "no container"}}, cause);
    full.placeholderFailureUnderlyingErrorSource = 1;
    ZEBundleMetadata empty;
    for (const ZEBundleMetadata* record : {&full, &empty}) {
        platform::Error error;
        ASSERT_TRUE(record->serializeToURL(file("BundleMetadata.plist"), &error)) << error.description();
        auto read = ZEBundleMetadata::metadataFromURL(file("BundleMetadata.plist"), &error);
        ASSERT_TRUE(read) << error.description();
        EXPECT_TRUE(*read == *record);
    }
    EXPECT_FALSE(full == empty);
    ZEBundleMetadata copy = full;
    EXPECT_TRUE(copy == full);
    copy.placeholderFailureUnderlyingError.reset();
    EXPECT_FALSE(copy == full);
}

TEST_F(ZEBundleMetadataTest, ReadFailures) {
    auto other = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(
        platform::archiver::ArchivedObject(std::make_shared<NotMetadata>()));
    ASSERT_TRUE(other);
    write("other", std::string_view(reinterpret_cast<const char*>(other->data()), other->size()));
    ZEBundleMetadata record;
    record.installBuildVersion = "21R300";
    ASSERT_TRUE(record.serializeToURL(file("good"), nullptr));
    auto good = platform::readFile(file("good").path());
    ASSERT_TRUE(good);
    write("truncated", std::string_view(*good).substr(0, good->size() / 2));
    write("text", "not an archive");

    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"other", "Got exception while decoding metadata at "},
        {"truncated", "metadata"},
        {"text", "Failed to read bundle metadata from "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installhelpertest::ZELogCapture log;
        platform::Error error;
        EXPECT_FALSE(ZEBundleMetadata::metadataFromURL(file(c.name), &error));
        EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
        EXPECT_EQ(error.code(), 130);
        EXPECT_NE(error.localizedDescription().find(c.message), std::string::npos)
            << error.localizedDescription();
        EXPECT_TRUE(log.has(c.message, 3));
    }
}

TEST_F(ZEBundleMetadataTest, MissingFileIsTheFileErrorUnlogged) {
    installhelpertest::ZELogCapture log;
    platform::Error error;
    EXPECT_FALSE(ZEBundleMetadata::metadataFromURL(file("absent"), &error));
    EXPECT_EQ(error.domain(), platform::kTarnelErrorDomain);
    EXPECT_EQ(error.code(), platform::kTarnelFileReadNoSuchFileError);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ZEBundleMetadataTest, WriteIntoMissingDirectoryLeavesNothing) {
    ZEBundleMetadata record;
    platform::Error error;
    EXPECT_FALSE(record.serializeToURL(file("missing/BundleMetadata.plist"), &error));
    EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
    EXPECT_EQ(error.code(), 4);
    DIR* dir = ::opendir(dir_.path().c_str());
    ASSERT_TRUE(dir);
    int entries = 0;
    while (struct dirent* e = ::readdir(dir))
        entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(dir);
    EXPECT_EQ(entries, 0);
}

} // namespace
