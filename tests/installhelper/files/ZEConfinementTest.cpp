#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

namespace {

using ZEConfinementTest = installhelpertest::ZEFileFixture;

TEST_F(ZEConfinementTest, OnlyPathsThatStayInsideTheBaseResolve) {
    makeDirectory("/var/x/a");
    writeFile("/var/x/plain");
    writeFile("/var/x/b");
    makeDirectory("/var/xy");
    writeFile("/var/xy/a");
    ASSERT_EQ(::symlink("../b", device("/var/x/up").c_str()), 0);
    ASSERT_EQ(::symlink("../b", device("/var/x/a/l").c_str()), 0);
    ASSERT_EQ(::symlink("/private/var/x/plain", device("/var/x/abs").c_str()), 0);
    ASSERT_EQ(::symlink("a/../..", device("/var/x/back").c_str()), 0);
    struct Case {
        const char* name;
        const char* suspicious;
        const char* base;
        const char* resolved; // device path, or null when rejected
        const char* logged;
    };
    const Case cases[] = {
        {"plain file", "/var/x/plain", "/var/x", "/private/var/x/plain", nullptr},
        {"named through /private", "/private/var/x/plain", "/var/x", "/private/var/x/plain", nullptr},
        {"base named through /private", "/var/x/plain", "/private/var/x", "/private/var/x/plain",
         nullptr},
        {"not yet existing", "/var/x/a/new/file", "/var/x", "/private/var/x/a/new/file", nullptr},
        {"diverging sibling", "/var/xy/a", "/var/x", nullptr, "because components diverge at xy != x"},
        {"outside", "/var/y", "/var/x", nullptr, "does not contain base path"},
        {"link climbing above the base", "/var/x/up", "/var/x", nullptr,
         "as it is points outside or to the base"},
        {"link climbing within", "/var/x/a/l", "/var/x", "/private/var/x/b", nullptr},
        {"absolute link", "/var/x/abs", "/var/x", nullptr, "as absolute symlinks are not allowed"},
        {"link back out through a subdirectory", "/var/x/back", "/var/x", nullptr,
         "as it is points outside or to the base"},
        {"dot-dot component", "/var/x/a/../../etc", "/var/x", nullptr,
         "contains '..' paths, which are invalid"},
        {"base deeper than path", "/var/x", "/var/x/a", nullptr, "does not contain base path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installhelpertest::ZELogCapture log;
        auto resolved = manager().realPathForURL(url(c.suspicious), url(c.base));
        if (c.resolved) {
            ASSERT_FALSE(resolved.isNull());
            EXPECT_EQ(platform::devicePathOf(resolved.path()), c.resolved);
        } else {
            EXPECT_TRUE(resolved.isNull());
            EXPECT_TRUE(log.has(c.logged, 3)) << c.logged;
        }
    }
}

TEST_F(ZEConfinementTest, DotDotIsRejectedBeforeAnyLinkIsRead) {
    installhelpertest::ZELogCapture log;
    EXPECT_TRUE(manager().realPathForURL(url("/var/x/../x/l"), url("/var/x")).isNull());
    EXPECT_TRUE(log.has("contains '..' paths"));
    EXPECT_FALSE(log.has("Readlink"));
    EXPECT_TRUE(manager().realPathForURL(installhelper::FileURL(), url("/var/x")).isNull());
    EXPECT_TRUE(log.has("were nil"));
}

TEST_F(ZEConfinementTest, ALinkTargetTooLongToReadWholeIsRejected) {
    std::string target;
    while (target.size() < 1100)
        target += "a/";
    target += "f";
    ASSERT_EQ(::symlink(target.c_str(), device("/var/x/long").c_str()), 0);
    installhelpertest::ZELogCapture log;
    EXPECT_TRUE(manager().realPathForURL(url("/var/x/long"), url("/var/x")).isNull());
    EXPECT_TRUE(log.has("Readlink failed: File name too long"));
}

} // namespace
