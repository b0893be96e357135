// The conduit's directories, its log set-up and its small helpers, under a fresh device root.
#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/tube/Transaction.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Dictionary;
using platform::Value;
using shared::ZEClass;

// Every test gets its own device root under a TempDir, so files that one test leaves behind can't
// change the result of another.
class FRYUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path() + "/root";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its root.
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_));
        platform::setDeviceRoot(root_);
    }

    testsupport::TempDir dir_;
    std::string root_;
};

// A null dictionary fails even when no class is asked for, while an empty one passes for whatever
// classes are given, having no entry to break the rule.
TEST_F(FRYUtilitiesTest, DictionaryClassCheck) {
    const Dictionary strings{{"a", "x"}, {"b", "y"}};
    const Dictionary mixed{{"a", "x"}, {"b", 1}};
    const Dictionary empty;
    struct Case {
        const char* name;
        const Dictionary* dictionary;
        // nullopt leaves that side unchecked: the mixed dictionary, with "x" and 1 as values,
        // passes with no classes and fails once String is asked of its values.
        std::optional<ZEClass> key, value;
        bool expected;
    } cases[] = {
        {"null", nullptr, std::nullopt, std::nullopt, false},
        {"no classes", &mixed, std::nullopt, std::nullopt, true},
        {"empty", &empty, ZEClass::Number, ZEClass::Number, true},
        {"string values", &strings, ZEClass::String, ZEClass::String, true},
        {"a number among strings", &mixed, ZEClass::String, ZEClass::String, false},
        {"keys are strings, not numbers", &strings, ZEClass::Number, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appinstall::FRYDictionaryContainsOnlyClasses(c.dictionary, c.key, c.value),
                  c.expected);
    }
}

TEST_F(FRYUtilitiesTest, RandomDirInAMissingDirectoryIsENOENT) {
    installhelpertest::ZELogCapture log;
    auto tmpl = platform::fs::FileURL::fileURLWithPath(root_ + "/missing/dir.XXXXXX");
    platform::Error error;
    // mkdtemp makes only the last path component, so the missing parent is what fails. The errno
    // must come back as the error's code in the POSIX domain, and the same failure is logged at
    // level 3.
    EXPECT_FALSE(appinstall::FRYRandomDirWithTemplateURL(tmpl, &error));
    EXPECT_EQ(error.domain(), platform::kPOSIXErrorDomain);
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.localizedDescription(), "mkdtemp failed for " + tmpl.path());
    EXPECT_TRUE(log.has("mkdtemp for " + tmpl.path() + " failed: ", 3));
}

TEST_F(FRYUtilitiesTest, RandomDirIsMadeWithMode0700) {
    auto tmpl = platform::fs::FileURL::fileURLWithPath(root_ + "/dir.XXXXXX");
    auto made = appinstall::FRYRandomDirWithTemplateURL(tmpl, nullptr);
    ASSERT_TRUE(made);
    // The X's of the template are replaced in the result, so callers must use the returned URL and
    // not the one they passed in.
    EXPECT_NE(made.path(), tmpl.path());
    EXPECT_TRUE(made.hasDirectoryPath());
    struct stat st {};
    ASSERT_EQ(::stat(made.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file-type bits of st_mode and leaves the permissions, which must be the
    // owner's alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FRYUtilitiesTest, DirectoriesAreInTheMobileUsersHome) {
    EXPECT_EQ(appinstall::FRYStagingDirectoryURL().path(),
              platform::DevicePath(
                  "/private/var/mobile/Library/Caches/com.velbin.Wareferry.staging"));
    EXPECT_EQ(appinstall::FRYDataDirectoryURL().path(),
              platform::DevicePath("/private/var/mobile/Library/Wareferry"));
    struct stat st {};
    // Asking for the URL makes nothing on disk; the directory first appears when
    // FRYCopyStagingDirectory is called below.
    EXPECT_NE(::stat(appinstall::FRYStagingDirectoryURL().path().c_str(), &st), 0);
    auto staging = appinstall::FRYCopyStagingDirectory(nullptr);
    ASSERT_TRUE(staging);
    EXPECT_EQ(::stat(staging.path().c_str(), &st), 0);
}

TEST_F(FRYUtilitiesTest, AStagingRootThatCannotBeMadeIsNullWithItsError) {
    installhelpertest::ZELogCapture log;
    // A plain file stands where a directory is needed, so making anything beneath it gives
    // ENOTDIR. The stream is a temporary, closed at the end of this statement, and it makes no
    // parent directories: Library must already be in the fresh root.
    std::ofstream(platform::DevicePath("/private/var/mobile/Library/Caches")) << "in the way";
    platform::Error error;
    EXPECT_FALSE(appinstall::FRYCopyStagingDirectory(&error));
    EXPECT_EQ(error.code(), ENOTDIR);
    auto line = log.find("Failed to create staging dir at ", 3);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->function, "FRYCopyStagingDirectory");
}

TEST_F(FRYUtilitiesTest, TheTransactionIsHeldUntilTheTaskHasRun) {
    auto queue = platform::dispatch::Queue::serial("fry.test");
    auto gate = std::make_shared<platform::dispatch::Semaphore>(0);
    auto done = std::make_shared<platform::dispatch::Semaphore>(0);
    size_t before = platform::tube::transactionCount();
    // This block holds the serial queue until the gate opens, so the task queued next can't run
    // before the count is read.
    queue->async([gate] { gate->wait(); });
    appinstall::FRYRunTransactionalTask(queue, [done] { done->signal(); });
    EXPECT_EQ(platform::tube::transactionCount(), before + 1);
    gate->signal();
    done->wait();
    // The task signals from inside its own block, so the transaction may still be held when wait
    // returns. The empty sync block runs behind it on the serial queue, and only then is the count
    // steady.
    queue->sync([] {});
    EXPECT_EQ(platform::tube::transactionCount(), before);
}

TEST(FRYYesNoCharTest, YesAndNo) {
    EXPECT_EQ(appinstall::FRYYesNoChar(true), 'Y');
    EXPECT_EQ(appinstall::FRYYesNoChar(false), 'N');
}

// Lines until the log has rotated at least three times over.
static void fillLog() {
    const std::string filler(1000, 'x');
    // 1200 lines of at least 1000 characters make over 1,200,000 bytes, more than four times the
    // limit of 262144 that the test checks.
    for (int i = 0; i < 1200; ++i)
        appinstall::FRYLog(kFRYLogLevelNotice, "fill", "%s", filler);
}

TEST_F(FRYUtilitiesTest, LoggingGoesToWareferryLogKeepingOneRotatedFileOnAnExternalBuild) {
    appinstall::FRYSetUpLogging();
    QLLogHandle* handle = gFRYLogHandle.load();
    ASSERT_TRUE(handle);
    const std::string path = platform::DevicePath("/private/var/mobile/Library/Logs/Wareferry/Wareferry.log");
    appinstall::FRYLog(kFRYLogLevelDebug, "f", "quiet at level 5");
    // The same kind of line is dropped at the starting level and written once the handle's level
    // is 7, so the text in the file shows that the level is obeyed.
    QLLogSetLevel(handle, 7);
    appinstall::FRYLog(kFRYLogLevelDebug, "f", "heard at level 7");
    {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("quiet at level 5"), std::string::npos);
        EXPECT_NE(text.find("heard at level 7"), std::string::npos);
    }
    fillLog();
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LE(uint64_t(st.st_size), 262144u);
    EXPECT_EQ(::stat(QLLogRotatedPath(path, 1).c_str(), &st), 0);
    EXPECT_NE(::stat(QLLogRotatedPath(path, 2).c_str(), &st), 0) << "one rotated file is kept";
    // The global handle is cleared before the close, so that a later FRYLog doesn't pick up a
    // closed handle.
    gFRYLogHandle.store(nullptr);
    QLLogClose(handle);
}

} // namespace
