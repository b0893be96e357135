// One ASTC pass over a library's artwork folder without an activity: when it runs at all,
// what it sends to the converter, and what the property and the failed-conversions list say
// afterwards.
#include "songlibrary/Daemon/maintenance/SVDArtworkConversionPass.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3Artwork.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/prefs/Preferences.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace svdtest {
namespace {

using platform::Value;
using songvaultd::SVDArtworkConversionPass;
namespace fs = std::filesystem;
namespace medialib = platform::medialib;

constexpr const char* kProperty = songvaultd::kSVDArtworkShouldConvertToASTCProperty;

std::string head(const std::string& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string text(bytes, '\0');
    in.read(text.data(), std::streamsize(bytes));
    text.resize(size_t(in.gcount()));
    return text;
}

bool isAstc(const std::string& path) {
    return head(path, 4) == std::string("\x13\xab\xa1\x5c", 4);
}

class SVDArtworkConversionPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDeviceRoot(dir_.path());
        const std::string path =
            platform::DevicePath("/private/var/mobile/Media/Songvault/Library.db");
        fs::create_directories(fs::path(path).parent_path());
        library_ = medialib::SV3Tunestack::initWithPath(path);
        platform::Error error;
        ASSERT_TRUE(library_->coerceValidDatabaseWithError(&error)) << error.description();
        artwork_ = medialib::SV3ArtworkDirectory(*library_);
        fs::create_directories(artwork_ + "/ab");
        setEnabled(Value(true));
        ASSERT_TRUE(library_->setValueForDatabaseProperty(Value(int64_t(1)), kProperty));
    }
    void setEnabled(const Value& value) {
        platform::prefs::setAppValue(songvaultd::kSVDEnableASTCEncodingKey, value,
                                     songvaultd::kSVDMusicPlayerPreferencesDomain);
        platform::prefs::appSynchronize(songvaultd::kSVDMusicPlayerPreferencesDomain);
    }
    std::string image(const std::string& name) {
        const std::string path = artwork_ + "/ab/" + name;
        testsupport::ImageFixtures::writeJpeg(path, 16, 16, 1);
        return path;
    }
    std::string notAnImage(const std::string& name) {
        const std::string path = artwork_ + "/ab/" + name;
        std::ofstream(path) << "no image at all";
        return path;
    }
    std::string listPath() const {
        return medialib::SV3Tunestack::pathForResourceFileOrFolder(
            medialib::SV3ResourceFailedArtworkConversions);
    }
    void writeList(const std::vector<std::string>& paths) {
        platform::Array list;
        for (const auto& path : paths)
            list.push_back(Value(SVDArtworkConversionPass::urlStringForImage(path)));
        ASSERT_TRUE(platform::writePropertyListFile(listPath(), Value(list),
                                                    platform::PropertyListFormat::Xml, 0644)
                        .ok());
    }
    Value list() const {
        auto plist = platform::readPropertyListFile(listPath());
        return plist.ok() ? *plist : Value();
    }
    size_t filesInFolder() const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(artwork_ + "/ab")) {
            (void)entry;
            ++n;
        }
        return n;
    }
    void run() { SVDArtworkConversionPass(library_, nullptr).run(); }

    testsupport::TempDir dir_{"svd-astc"};
    std::shared_ptr<medialib::SV3Tunestack> library_;
    std::string artwork_;
};

// The switch off, or the property anything but 1: the images, the property and the list stay.
TEST_F(SVDArtworkConversionPassTest, NothingIsConvertedUnlessBothSwitchesSayOne) {
    struct Case {
        Value enabled;
        Value property; // null: absent
    };
    const Case cases[] = {{Value(false), Value(int64_t(1))},
                          {Value(), Value(int64_t(1))},
                          {Value(true), Value(int64_t(2))},
                          {Value(true), Value()}};
    const std::string jpeg = image("a.jpg");
    const std::string bad = notAnImage("b.jpg");
    writeList({});
    for (const auto& c : cases) {
        setEnabled(c.enabled);
        if (c.property.isNull()) {
            ASSERT_TRUE(library_->deleteDatabaseProperty(kProperty));
        } else {
            ASSERT_TRUE(library_->setValueForDatabaseProperty(c.property, kProperty));
        }
        run();
        EXPECT_FALSE(isAstc(jpeg));
        EXPECT_EQ(library_->valueForDatabaseProperty(kProperty).isNull(), c.property.isNull());
        EXPECT_EQ(list(), Value(platform::Array{}));
    }
}

// Images the converter cannot read are no reason to come back: the pass is complete, and
// neither the property nor the list is left.
TEST_F(SVDArtworkConversionPassTest, APassFailingOnlyOnUnreadableImagesIsComplete) {
    const std::string jpeg = image("a.jpg");
    notAnImage("b.jpg");
    const std::string listed = image("c.jpg");
    writeList({listed});
    run();
    EXPECT_TRUE(isAstc(jpeg));
    // On the list: never sent, so still the JPEG it was.
    EXPECT_EQ(head(listed, 2), "\xff\xd8");
    EXPECT_TRUE(library_->valueForDatabaseProperty(kProperty).isNull());
    EXPECT_FALSE(fs::exists(listPath()));
    EXPECT_EQ(filesInFolder(), 3u);
}

// A list that is no array of strings lists nothing, and what it holds besides strings is
// dropped when the pass keeps its failures.
TEST_F(SVDArtworkConversionPassTest, AListReadFromDiskIsTakenOnlyForItsStrings) {
    const std::string jpeg = image("a.jpg");
    fs::create_directories(fs::path(listPath()).parent_path());
    std::ofstream(listPath()) << "bplist00 not really";
    run();
    EXPECT_TRUE(isAstc(jpeg));
    EXPECT_FALSE(fs::exists(listPath()));

    // Converted, it would be sent again and fail as no image: out of the way.
    fs::remove(jpeg);
    ASSERT_TRUE(library_->setValueForDatabaseProperty(Value(int64_t(1)), kProperty));
    const std::string bad = notAnImage("b.jpg");
    ASSERT_TRUE(platform::writePropertyListFile(
                    listPath(), Value(platform::Array{Value(int64_t(7)), Value("file:///old")}),
                    platform::PropertyListFormat::Binary, 0644)
                    .ok());
    // A link to an image stops the pass from completing, so the failures are kept.
    testsupport::ImageFixtures::writeJpeg(dir_.file("elsewhere.jpg"), 16, 16, 1);
    fs::create_symlink(dir_.file("elsewhere.jpg"), artwork_ + "/ab/linked.jpg");
    run();
    EXPECT_EQ(list(), Value(platform::Array{Value(SVDArtworkConversionPass::urlStringForImage(bad)),
                                            Value("file:///old")}));
}

// A converted image that cannot take the place of its source leaves no file behind, and the
// pass must come again: the property stays; nothing new is listed.
TEST_F(SVDArtworkConversionPassTest, AFailedReplacementDeletesTheConvertedFile) {
    const std::string elsewhere = dir_.file("elsewhere.jpg");
    testsupport::ImageFixtures::writeJpeg(elsewhere, 16, 16, 1);
    fs::create_symlink(elsewhere, artwork_ + "/ab/linked.jpg");
    run();
    EXPECT_EQ(filesInFolder(), 1u);
    EXPECT_TRUE(fs::is_symlink(artwork_ + "/ab/linked.jpg"));
    EXPECT_FALSE(isAstc(elsewhere));
    EXPECT_FALSE(library_->valueForDatabaseProperty(kProperty).isNull());
    EXPECT_FALSE(fs::exists(listPath()));
}

// Hidden files and folders are not walked.
TEST_F(SVDArtworkConversionPassTest, HiddenEntriesAreLeftAlone) {
    fs::create_directories(artwork_ + "/.hidden");
    testsupport::ImageFixtures::writeJpeg(artwork_ + "/.hidden/a.jpg", 16, 16, 1);
    testsupport::ImageFixtures::writeJpeg(artwork_ + "/ab/.b.jpg", 16, 16, 1);
    run();
    EXPECT_FALSE(isAstc(artwork_ + "/.hidden/a.jpg"));
    EXPECT_FALSE(isAstc(artwork_ + "/ab/.b.jpg"));
    EXPECT_TRUE(library_->valueForDatabaseProperty(kProperty).isNull());
}

} // namespace
} // namespace svdtest
