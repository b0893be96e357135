#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "installhelper/utilities/ZEErrors.h"
#include "platform/fs/FileFlags.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/fs/Rename.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

using installhelper::FileURL;
using platform::Error;

namespace {

using ZEFileManagerTest = installhelpertest::ZEFileFixture;

const platform::Value* detail(const Error& error, const char* key) {
    auto it = error.userInfo().find(key);
    return it == error.userInfo().end() ? nullptr : &it->second;
}

TEST_F(ZEFileManagerTest, RemoveTreesAndMissingItems) {
    makeDirectory("/var/x/tree/a/b");
    writeFile("/var/x/tree/a/b/f");
    ASSERT_EQ(::symlink("/private/var", device("/var/x/tree/link").c_str()), 0);
    Error error;
    EXPECT_TRUE(manager().removeItemAtURL(url("/var/x/tree"), &error));
    EXPECT_FALSE(exists("/var/x/tree"));
    EXPECT_TRUE(exists("/private/var/x")); // the link was removed, not followed
    EXPECT_TRUE(manager().removeItemAtURL(url("/var/x/none"), &error));
    EXPECT_FALSE(manager().removeItemAtURL(FileURL(), &error));
    EXPECT_EQ(error.domain(), platform::kPOSIXErrorDomain);
    EXPECT_EQ(error.code(), EFAULT);
    EXPECT_EQ(*detail(error, platform::kErrorDescriptionKey),
              platform::Value("nil url passed to -removeItemAtURL:error:"));
}

TEST_F(ZEFileManagerTest, RemoveReportsTheFirstItemError) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user xattrs";
    makeDirectory("/var/x/tree");
    writeFile("/var/x/tree/locked");
    writeFile("/var/x/tree/other");
    ASSERT_EQ(platform::fs::lchflags(device("/var/x/tree/locked").c_str(),
                                     platform::fs::kUFImmutable), 0);
    installhelpertest::ZELogCapture log;
    Error error;
    EXPECT_FALSE(manager().removeItemAtURL(url("/var/x/tree"), &error));
    EXPECT_EQ(error.code(), EPERM);
    EXPECT_TRUE(log.has("removefile hit error for "));
    EXPECT_FALSE(exists("/var/x/tree/other"));
    platform::fs::lchflags(device("/var/x/tree/locked").c_str(), 0);
}

TEST_F(ZEFileManagerTest, CreateDirectorySetsTheClassAlsoWhenItExists) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user xattrs";
    Error error;
    ASSERT_TRUE(manager().createDirectoryAtURL(url("/var/x/d"), false, 0755, &error));
    ASSERT_TRUE(manager().createDirectoryAtURL(url("/var/x/d"), false, 0755, 4, &error));
    int fd = ::open(device("/var/x/d").c_str(), O_RDONLY | O_DIRECTORY);
    int32_t cls = -1;
    EXPECT_EQ(platform::fs::getProtectionClass(fd, &cls), 0);
    ::close(fd);
    EXPECT_EQ(cls, 4);
    EXPECT_TRUE(manager().createDirectoryAtURL(url("/var/x/p/q/r"), true, 0700, &error));
    EXPECT_EQ(status("/var/x/p/q/r").st_mode & 0777, 0700u);
    EXPECT_FALSE(manager().createDirectoryAtURL(url("/var/x/m/n"), false, 0755, &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_FALSE(manager().createDirectoryAtURL(url("/var/x/d"), false, 0755, 9, &error));
    EXPECT_EQ(error.code(), EINVAL);
}

TEST_F(ZEFileManagerTest, CopyRefusesADirectoryDestinationAndSkipsAMissingSource) {
    makeDirectory("/var/x/src");
    writeFile("/var/x/src/f", "payload");
    makeDirectory("/var/x/dst");
    Error error;
    EXPECT_FALSE(manager().copyItemAtURL(url("/var/x/src"), url("/var/x/dst"), &error));
    EXPECT_EQ(error.code(), EEXIST);
    EXPECT_TRUE(manager().copyItemIfExistsAtURL(url("/var/x/none"), url("/var/x/made"), &error));
    EXPECT_FALSE(exists("/var/x/made"));
    EXPECT_FALSE(manager().copyItemAtURL(url("/var/x/none"), url("/var/x/made"), &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_TRUE(manager().copyItemAtURL(url("/var/x/src"), url("/var/x/copy"), &error));
    EXPECT_EQ(status("/var/x/copy/f").st_size, 7);
}

TEST_F(ZEFileManagerTest, CopyCarriesExtendedAttributes) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user xattrs";
    makeDirectory("/var/x/App.app");
    ASSERT_TRUE(manager().setInstallType(7, url("/var/x/App.app"), nullptr));
    Error error;
    ASSERT_TRUE(manager().copyItemAtURL(url("/var/x/App.app"), url("/var/x/Copy.app"), &error));
    EXPECT_EQ(manager().installTypeForBundle(url("/var/x/Copy.app"), &error), 7u);
}

TEST_F(ZEFileManagerTest, CrossVolumeMoves) {
    struct Case {
        const char* name;
        const char* source;
        int renameError;
        bool sourceKept;
    };
    const Case cases[] = {
        {"plain", "/var/x/item", EXDEV, false},
        {"placeholder source", "/System/Library/AppPlaceholders/item", EXDEV, true},
        {"backup source", "/var/mobile/Library/ApplicationBackups/item", EXDEV, true},
        {"read-only source volume", "/var/x/ro", EROFS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string parent = c.source;
        makeDirectory(parent.substr(0, parent.rfind('/')));
        writeFile(c.source, "moved");
        ASSERT_TRUE(platform::simkernel::armFault(platform::fs::kRenameFault, c.renameError).ok());
        Error error;
        ASSERT_TRUE(manager().moveItemAtURL(url(c.source), url("/var/x/dest"), &error));
        EXPECT_EQ(status("/var/x/dest").st_size, 5);
        EXPECT_EQ(exists(c.source), c.sourceKept);
        ::unlink(device("/var/x/dest").c_str());
        ::unlink(device(c.source).c_str());
    }
}

TEST_F(ZEFileManagerTest, MoveFailuresAndMissingSources) {
    Error error;
    EXPECT_TRUE(manager().moveItemIfExistsAtURL(url("/var/x/none"), url("/var/x/d"), &error));
    EXPECT_FALSE(manager().moveItemAtURL(url("/var/x/none"), url("/var/x/d"), &error));
    EXPECT_EQ(error.code(), ENOENT);
    writeFile("/var/x/f");
    ASSERT_TRUE(platform::simkernel::armFault(platform::fs::kRenameFault, EACCES).ok());
    EXPECT_FALSE(manager().moveItemAtURL(url("/var/x/f"), url("/var/x/g"), &error));
    EXPECT_EQ(error.code(), EACCES);
    EXPECT_TRUE(exists("/var/x/f"));
    EXPECT_TRUE(manager().moveItemAtURL(url("/var/x/f"), url("/var/x/g"), &error));
    EXPECT_FALSE(exists("/var/x/f"));
}

TEST_F(ZEFileManagerTest, TemporaryDirectories) {
    Error error;
    FileURL made = manager().createTemporaryDirectoryInDirectoryURL(url("/var/x"), &error);
    ASSERT_FALSE(made.isNull());
    EXPECT_TRUE(made.hasDirectoryPath());
    EXPECT_EQ(made.lastPathComponent().rfind("temp.", 0), 0u);
    EXPECT_EQ(made.lastPathComponent().size(), 11u);
    EXPECT_TRUE(S_ISDIR(status("/var/x/" + made.lastPathComponent()).st_mode));

    installhelpertest::ZELogCapture log;
    EXPECT_TRUE(manager().createTemporaryDirectoryInDirectoryURL(url("/var/x/none"), &error).isNull());
    EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
    EXPECT_EQ(error.code(), 4);
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), ENOENT);
    EXPECT_EQ(*detail(error, ZEPathArgumentErrorKey),
              platform::Value(device("/var/x/none/temp.XXXXXX")));
    EXPECT_TRUE(log.has("Failed to create temp dir at path "));
}

TEST_F(ZEFileManagerTest, ListingMarksDirectoriesAndCanIgnoreLinks) {
    makeDirectory("/var/x/list/sub");
    writeFile("/var/x/list/file");
    ASSERT_EQ(::symlink("file", device("/var/x/list/link").c_str()), 0);
    Error error;
    auto all = manager().urlsForItemsInDirectoryAtURL(url("/var/x/list"), false, &error);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
    auto noLinks = manager().urlsForItemsInDirectoryAtURL(url("/var/x/list"), true, &error);
    ASSERT_TRUE(noLinks);
    ASSERT_EQ(noLinks->size(), 2u);
    for (const auto& child : *noLinks)
        EXPECT_EQ(child.hasDirectoryPath(), child.lastPathComponent() == "sub");
    EXPECT_FALSE(manager().urlsForItemsInDirectoryAtURL(url("/var/x/none"), false, &error));
    EXPECT_EQ(error.code(), ENOENT);
    // A link to a directory is not listed through.
    ASSERT_EQ(::symlink("list", device("/var/x/dirlink").c_str()), 0);
    EXPECT_FALSE(manager().urlsForItemsInDirectoryAtURL(url("/var/x/dirlink"), false, &error));
    EXPECT_EQ(error.code(), ENOTDIR);
}

TEST_F(ZEFileManagerTest, Existence) {
    writeFile("/var/x/f");
    Error error;
    EXPECT_TRUE(manager().itemExistsAtURL(url("/var/x/f"), &error));
    EXPECT_FALSE(manager().itemExistsAtURL(url("/var/x/none"), &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_TRUE(manager().itemDoesNotExistAtURL(url("/var/x/none")));
    installhelpertest::ZELogCapture log;
    EXPECT_FALSE(manager().itemDoesNotExistAtURL(url("/var/x/f/below")));
    EXPECT_TRUE(log.has("Failed to determine if "));
    EXPECT_FALSE(manager().itemExistsAtURL(url("/var/x/f/below")));
}

TEST_F(ZEFileManagerTest, StoreDataCapture) {
    makeDirectory("/var/x/from/CantrelArtwork");
    writeFile("/var/x/from/Manifest.plist");
    writeFile("/var/x/from/GeoJSON");
    makeDirectory("/var/x/to");
    Error error;
    ASSERT_TRUE(manager().captureStoreDataFromDirectory(url("/var/x/from"), url("/var/x/to"), true,
                                                        true, &error));
    EXPECT_TRUE(exists("/var/x/to/Manifest.plist"));
    EXPECT_TRUE(exists("/var/x/to/CantrelArtwork"));
    EXPECT_FALSE(exists("/var/x/to/CantrelMetadata.plist"));
    EXPECT_TRUE(exists("/var/x/from/GeoJSON"));

    // A directory where the artwork goes: the copy fails, the rest still moves unless fatal.
    makeDirectory("/var/x/to2/CantrelArtwork");
    EXPECT_FALSE(manager().captureStoreDataFromDirectory(url("/var/x/from"), url("/var/x/to2"),
                                                         true, true, &error));
    EXPECT_EQ(error.code(), 24);
    EXPECT_EQ(*detail(error, installhelper::kZELegacyErrorStringKey),
              platform::Value("CantrelArtworkCaptureFailed"));
    EXPECT_FALSE(exists("/var/x/to2/GeoJSON"));
    EXPECT_TRUE(manager().captureStoreDataFromDirectory(url("/var/x/from"), url("/var/x/to2"),
                                                        false, false, &error));
    EXPECT_TRUE(exists("/var/x/to2/GeoJSON"));
    EXPECT_FALSE(exists("/var/x/from/GeoJSON"));
}

} // namespace
