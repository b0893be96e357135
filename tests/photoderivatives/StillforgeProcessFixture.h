#pragma once

// Stillforge as svcmgr starts it on a device (debug lines logged), the imaging fixtures under
// the media root, and skyshot's steps run as a signed caller.
#include "photoderivatives/launch/STFServiceDefinition.h"
#include "platform/foundation/Value.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageSource.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace stftest {

inline constexpr const char* kMedia = "/private/var/mobile/Media";

class StillforgeProcessFixture : public ::testing::Test {
protected:
    static constexpr const char* kAllowed = "skyshot_client_allowed";
    static constexpr const char* kPlain = "skyshot_client_plain";

    StillforgeProcessFixture()
        : device(testsupport::DeviceOptions{false, testsupport::kTestTimeScale}) {}

    static void SetUpTestSuite() {
        fixtureDir_ = new testsupport::TempDir();
        fixtures_ = new testsupport::ImageFixtures(fixtureDir_->path());
    }
    static void TearDownTestSuite() {
        delete fixtures_;
        delete fixtureDir_;
    }

    void SetUp() override {
        auto definition = stillforge::STFServiceDefinition(stillforge::STFBuiltProgramPath());
        definition["Environment"] = platform::Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "0"},
                                                         {"VELBIN_LOG_LEVEL", "debug"},
                                                         {"VELBIN_LOG_PRIVATE", "1"}};
        ASSERT_TRUE(device.addService(definition).ok());
        std::filesystem::create_directories(host(std::string(kMedia) + "/DCIM"));
        place(fixtures_->orientedJpeg(), "DCIM/photo.JPG");
        place(fixtures_->pngWithAlpha(), "DCIM/alpha.png");
        place(fixtures_->heic(), "DCIM/shot.heic");
        place(fixtures_->pdf(), "DCIM/page.pdf");
        place(fixtures_->emptyFile(), "DCIM/empty.jpg");
        place(fixtures_->jpegNamedPng(), "DCIM/small.png");
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    std::string host(const std::string& devicePath) const { return device.hostPath(devicePath); }
    // The host path of a file under the media folder.
    std::string media(const std::string& relative) const {
        return host(std::string(kMedia) + "/" + relative);
    }
    static std::string url(const std::string& relative) {
        return std::string("file://") + kMedia + "/" + relative;
    }
    void place(const std::string& from, const std::string& relative) {
        std::filesystem::copy_file(from, media(relative),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The lines a caller printed.
    std::vector<std::string> steps(const char* client, const std::vector<std::string>& args) {
        auto result = device.run(
            testsupport::builtProgram(std::string("tests/photoderivatives/clients/") + client),
            args);
        std::vector<std::string> lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (result.exitCode != 0)
            ADD_FAILURE() << client << " exited " << result.exitCode << ": " << result.err;
        return lines;
    }
    std::string one(const std::vector<std::string>& args) {
        auto lines = steps(kAllowed, args);
        return lines.size() == 1 ? lines[0] : "lines: " + std::to_string(lines.size());
    }

    // The written image's properties, or an empty dictionary.
    platform::Dictionary propertiesOf(const std::string& relative) const {
        auto source = platform::imaging::GXImageSource::createWithURL(media(relative));
        auto properties =
            source
                ? source->copyPropertiesAtIndex(
                      0, platform::Dictionary{{platform::imaging::kGXImageSourceKeepOriginalProfile,
                                               true}})
                : std::nullopt;
        return properties.value_or(platform::Dictionary{});
    }
    std::string sizeOf(const std::string& relative) const {
        auto p = propertiesOf(relative);
        return std::to_string(
                   platform::getOr<int64_t>(p, platform::imaging::kGXImagePropertyPixelWidth, 0)) +
               "x" +
               std::to_string(
                   platform::getOr<int64_t>(p, platform::imaging::kGXImagePropertyPixelHeight, 0));
    }
    ino_t inode(const std::string& relative) const {
        struct stat st {};
        return ::lstat(media(relative).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    std::string serviceLog() const { return device.serviceLog(stillforge::kSTFServiceLabel); }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    testsupport::Device device;

private:
    static inline testsupport::TempDir* fixtureDir_ = nullptr;
    static inline testsupport::ImageFixtures* fixtures_ = nullptr;
};

} // namespace stftest
