#pragma once

#include "tests/installhelper/service/BundlewrightProcessFixture.h"

#include "platform/foundation/PropertyList.h"
#include "platform/fs/ProtectionClass.h"

#include <fcntl.h>
#include <sys/xattr.h>

namespace bundlewrighttest {

// The device of the requests that run as the mobile user (501): with the kernel, which keeps
// protection classes, and a world client that sets containers up through crated.
class BundlewrightMobileFixture : public BundlewrightProcessFixture {
protected:
    static constexpr uid_t kMobile = 501;

    BundlewrightMobileFixture() : BundlewrightProcessFixture({.withKernel = true}) {}

    platform::Dictionary world(const std::vector<std::string>& args) {
        auto result = device.run(
            testsupport::builtProgram("tests/installhelper/service/clients/bundlewright_world"), args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }

    // The directory (and its missing parents below the mobile home) as the mobile user's.
    void mobileDirectory(const std::string& path) {
        fs::create_directories(path);
        for (fs::path at = path; at.string().size() > host("/private/var/mobile").size(); at = at.parent_path())
            ASSERT_EQ(::lchown(at.c_str(), kMobile, kMobile), 0) << at;
    }
    // Everything under path given to the mobile user, links themselves.
    static void giveToMobile(const std::string& path) {
        ::lchown(path.c_str(), kMobile, kMobile);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            ::lchown(it->path().c_str(), kMobile, kMobile);
    }
    static void writePlist(const std::string& path, const platform::Value& value,
                           platform::PropertyListFormat format = platform::PropertyListFormat::Binary) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(path, value, format)) << path;
    }
    static std::optional<platform::Value> readPlist(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto value = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        return value ? std::optional<platform::Value>(*value) : std::nullopt;
    }
    // The stored protection class; -1 when none is stored.
    static int protectionClass(const std::string& path) {
        char buffer[16] = {};
        ssize_t n = ::lgetxattr(path.c_str(), platform::fs::kProtectionClassAttribute, buffer, sizeof buffer - 1);
        return n <= 0 ? -1 : std::atoi(buffer);
    }
    static std::vector<std::string> names(const std::string& directory) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(directory, ec))
            out.push_back(entry.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string read(const std::string& path) { return testsupport::readText(path); }
};

} // namespace bundlewrighttest
