// A remover killed partway through a removal leaves a store that reads whole.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/purge/Stashcare.h"
#include "platform/purge/StashcareStore.h"
#include "tests/support/Device.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <thread>

namespace {

using namespace platform;
using namespace platform::purge;

Dictionary record(const std::string& path) {
    return Dictionary{{"Identifier", "com.velbin.a"}, {"RelativePath", path}, {"Size", int64_t(4)}};
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StashcareRemovalKillTest, AKilledRemovalLeavesAStoreThatReadsWhole) {
    // After the file went, and halfway through replacing the store without the record.
    for (const char* stopAt : {"file", "write"}) {
        SCOPED_TRACE(stopAt);
        testsupport::Device device;
        setDeviceRoot(device.root());
        const std::string folder = DevicePath(StashcareStore::kStashcareAssetFolder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(writePropertyListFile(
            DevicePath(StashcareStore::kStashcareStorePath),
            Value(Dictionary{
                {StashcareStore::kAssetsKey, Array{Value(record("one")), Value(record("two"))}}}),
            PropertyListFormat::Binary));
        std::ofstream(folder + "/one") << "one!";
        std::ofstream(folder + "/two") << "two!";

        const std::string out = device.scratch(std::string("remover-") + stopAt);
        auto launch = device.launch({STASHCARE_TEST_REMOVER, "one", stopAt});
        launch.stdoutPath = out;
        auto remover = testsupport::Process::start(launch);
        ASSERT_TRUE(remover.ok()) << remover.error().description();
        while (read(out).find("stopped") == std::string::npos && (*remover)->running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE((*remover)->running()) << "the remover ended before its stop";
        (*remover)->kill(SIGKILL);
        ASSERT_TRUE((*remover)->wait(std::chrono::seconds(30)));

        auto store = StashcareStore::load();
        ASSERT_TRUE(store.ok()) << store.error().description();
        ASSERT_EQ(store->assets().size(), 2u) << "the record outlives its file";
        EXPECT_FALSE(std::filesystem::exists(folder + "/one"));
        EXPECT_TRUE(std::filesystem::exists(folder + "/two"));

        // The next removal finishes the job.
        std::optional<Error> error = Error::posix(EINTR, "not called");
        StashcareRemove(store->assets().front(), [&](std::optional<Error> e) { error = e; });
        EXPECT_FALSE(error);
        std::vector<std::string> left;
        StashcareEnumerateAssets(0, 0, [&](const StashcareAsset& asset) {
            left.push_back(asset.relativePath());
            return true;
        });
        EXPECT_EQ(left, std::vector<std::string>{"two"});
    }
}

} // namespace
