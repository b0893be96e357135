/*
 * Checks that a process's executable is opened only when it agrees with what was recorded for that
 * process's version. The fixture writes image rows and file rows for the test process itself into
 * two scratch tables, and ProcessImages reads them back together. Opening with those images
 * compares device, inode and version; opening without them takes whatever the process link shows.
 * A last test runs a separate program and replaces it on disk, to check when a path may still be
 * given.
 */
#include "platform/tube/PidTable.h"
#include "platform/tube/ProcessExecutable.h"
#include "platform/tube/ProcessImages.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::tube::PidTable;
using platform::tube::ProcessExecutable;
using platform::tube::ProcessImages;
namespace fs = std::filesystem;

constexpr uint32_t kVersion = 0x5eed1234;

// The real device and inode of the running test binary, from which the cases make one match and
// several near misses.
struct stat ownExecutable() {
    struct stat st {};
    EXPECT_EQ(::stat("/proc/self/exe", &st), 0);
    return st;
}

// The two tables simkernel keeps, in a scratch directory, with one row for this process.
class ProcessExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto table = PidTable::create(dir_.file("images"));
        auto files = PidTable::create(dir_.file("image-files"));
        ASSERT_TRUE(table.ok() && files.ok());
        table_ = *table;
        files_ = *files;
        images_ = std::make_shared<ProcessImages>(table_, files_);
    }

    // Writes both tables for this process, replacing its earlier row, so a test can call it again
    // for each case.
    void record(uint32_t version, dev_t dev, ino_t ino) {
        ProcessImages::record(*table_, *files_, ::getpid(), {version, 0, dev, ino});
    }

    testsupport::TempDir dir_{"process-executable"};
    std::shared_ptr<PidTable> table_;
    std::shared_ptr<PidTable> files_;
    std::shared_ptr<ProcessImages> images_;
};

TEST_F(ProcessExecutableTest, TheFileIsTakenOnlyWhenItIsTheOneRecordedForTheVersion) {
    const struct stat self = ownExecutable();
    // The first case agrees in everything, and each later one changes a single thing: the inode,
    // the device, the whole file record, or the version on one side. A version of 0 is refused
    // here even though the file is right.
    struct Case {
        const char* name;
        uint32_t recorded;
        dev_t dev;
        ino_t ino;
        uint32_t asked;
        bool taken;
    } cases[] = {
        {"the same file", kVersion, self.st_dev, self.st_ino, kVersion, true},
        {"another inode", kVersion, self.st_dev, self.st_ino + 1, kVersion, false},
        {"another device", kVersion, ::makedev(::major(self.st_dev) + 1, 0), self.st_ino, kVersion,
         false},
        {"no file recorded", kVersion, 0, 0, kVersion, false},
        {"a later version", kVersion + 1, self.st_dev, self.st_ino, kVersion, false},
        {"version unknown", kVersion, self.st_dev, self.st_ino, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record(c.recorded, c.dev, c.ino);
        auto file = ProcessExecutable::open(::getpid(), c.asked, images_.get());
        EXPECT_EQ(file.ok(), c.taken);
        if (!file.ok()) {
            // Refusal has an error code of its own, so a failure to find the process would not
            // pass for it.
            EXPECT_EQ(file.error().code(), EACCES);
        }
    }
}

TEST_F(ProcessExecutableTest, TheRecordedFileSurvivesTheTableRoundTrip) {
    const struct stat self = ownExecutable();
    record(kVersion, self.st_dev, self.st_ino);
    ProcessImages::Image image = images_->of(::getpid());
    EXPECT_EQ(image.version, kVersion);
    EXPECT_EQ(image.fileDev, self.st_dev);
    EXPECT_EQ(image.fileIno, self.st_ino);
    // A file row left from another version is none of this one's.
    files_->write(::getpid(), {uint64_t(kVersion + 1), uint64_t(self.st_ino)});
    // The image row still has the old version, and the file row now has the next one. The two do
    // not belong together, so the inode reads as 0, unknown, although the row holds the right
    // number.
    EXPECT_EQ(images_->of(::getpid()).fileIno, 0u);
    // Without the file table every file is unknown, and nothing is taken.
    ProcessImages withoutFiles(table_, nullptr);
    EXPECT_FALSE(ProcessExecutable::open(::getpid(), kVersion, &withoutFiles).ok());
}

TEST_F(ProcessExecutableTest, WithoutTrackingTheFileIsWhatTheLinkShowsNow) {
    // With no images given, version 0 is no obstacle: there is no record to compare with.
    auto file = ProcessExecutable::open(::getpid(), 0, nullptr);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(ProcessExecutable::pathOf(::getpid(), *file), fs::read_symlink("/proc/self/exe"));
    // Pid 1073741824 is above the highest Linux allows, so no such process can exist.
    EXPECT_FALSE(ProcessExecutable::open(1 << 30, 0, nullptr).ok());
}

// The path is given only while it names the file opened: a program replaced on disk after the
// open (or a link read after an exec) names another file.
TEST(ProcessExecutablePathTest, APathThatNowNamesAnotherFileIsNotGiven) {
    testsupport::TempDir dir{"process-executable-path"};
    const std::string program = dir.file("sleeper");
    // A private copy, because the test replaces the program on disk and must not touch the
    // system's own.
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    pid_t child = 0;
    const char* argv[] = {program.c_str(), "1000", nullptr};
    // posix_spawn returns the error number itself, not -1, so success is compared with 0.
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr,
                            const_cast<char* const*>(argv), nullptr),
              0);
    auto file = ProcessExecutable::open(child, 0, nullptr);
    ASSERT_TRUE(file.ok());
    // The expected path is made canonical because the process link shows the path with symbolic
    // links resolved, and the scratch directory may be reached through one.
    EXPECT_EQ(ProcessExecutable::pathOf(child, *file), fs::canonical(program).string());
    fs::copy_file("/bin/sleep", dir.file("other"));
    // The rename puts a new inode under the same name, while the child and `file` keep the old
    // one. The contents are identical, so only the file's identity can tell them apart.
    fs::rename(dir.file("other"), program);
    EXPECT_EQ(ProcessExecutable::pathOf(child, *file), "");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
