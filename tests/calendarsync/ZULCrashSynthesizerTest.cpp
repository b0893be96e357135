/*
 * Checks that crash reports reach the Faultnote library when it is present under the device root,
 * and that the calls still return when it is not. Each test gets an empty root, and the
 * synthesizer is reloaded around it, so one test's library does not decide the outcome of the
 * next.
 */
#include "calendarsync/ZULCrashSynthesizer.h"
#include "platform/foundation/DevicePath.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

#ifndef CRASH_RECORDER_PATH
#error "CRASH_RECORDER_PATH names the recording library"
#endif

namespace fs = std::filesystem;

namespace {

class ZULCrashSynthesizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot_ = platform::deviceRoot();
        // The process ID keeps test processes running side by side apart; the removal below clears
        // leftovers from an earlier process with the same ID.
        root_ = fs::temp_directory_path() / ("zulcrash-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        platform::setDeviceRoot(root_.string());
        ZULCrashSynthesizer::reloadForTesting();
    }
    void TearDown() override {
        ZULCrashSynthesizer::reloadForTesting();
        platform::setDeviceRoot(previousRoot_);
        fs::remove_all(root_);
    }

    std::string previousRoot_;
    fs::path root_;
};

TEST_F(ZULCrashSynthesizerTest, WithoutTheLibraryTheStubsAnswer) {
    // There is nothing to compare: the test passes if both calls return.
    ZULCrashSynthesizer::writeStackshot("no library");
    ZULCrashSynthesizer::writeCrashReport("no library");
}

TEST_F(ZULCrashSynthesizerTest, TheRecorderSeesReasonAndCode) {
    auto placed = platform::DevicePath("/System/Library/PrivateFrameworks/Faultnote.framework/Faultnote");
    fs::create_directories(fs::path(placed).parent_path());
    fs::copy_file(CRASH_RECORDER_PATH, placed);
    ZULCrashSynthesizer::writeStackshot("stuck sync");
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so a non-null result
    // proves that writeStackshot loaded it. The functions looked up below then read that same
    // copy's record.
    void* recorder = dlopen(placed.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_TRUE(recorder);
    auto reason = reinterpret_cast<const char* (*)()>(dlsym(recorder, "RecorderLastReason"));
    auto code = reinterpret_cast<uint64_t (*)()>(dlsym(recorder, "RecorderLastCode"));
    EXPECT_STREQ(reason(), "stackshot:stuck sync");
    EXPECT_EQ(code(), 0xADEADCADULL);
    ZULCrashSynthesizer::writeCrashReport("bad reply");
    EXPECT_STREQ(reason(), "crash:bad reply");
    EXPECT_EQ(code(), 0xADEADCADULL);
    // Gives back the reference the dlopen above added.
    dlclose(recorder);
}

} // namespace
