// A device without the user named "mobile": the requests that run as that user answer 108
// and run nothing, never as the superuser in its place.
#include "tests/installhelper/service/BundlewrightMobileFixture.h"

#include <sstream>

namespace bundlewrighttest {
namespace {

using platform::Dictionary;

class BundlewrightNoMobileUserProcessTest : public BundlewrightMobileFixture {
protected:
    // SetUp() calls this before the device starts, so the services never see a user list that
    // still has the entry.
    void prepare() override {
        const std::string passwd = host("/private/etc/passwd");
        std::istringstream lines(testsupport::readText(passwd));
        std::string kept;
        // Searching backwards from position 0 makes this a prefix test: a line is dropped only
        // when it begins with "mobile:", and one that merely mentions a mobile path further on
        // stays.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("mobile:", 0) != 0)
                kept += line + "\n";
        // The old text was read in full above, because opening with trunc empties the file.
        std::ofstream(passwd, std::ios::trunc) << kept;
    }
};

TEST_F(BundlewrightNoMobileUserProcessTest, EachMobileUserRequestIs108AndRunsNothing) {
    // Each request gets the input it names, so 108 cannot be mistaken for a complaint about a
    // missing source.
    const std::string harborSource = host("/private/var/mobile/Harbors/S");
    write(harborSource + "/Container/Documents/a.txt", "a");
    write(harborSource + "/Info/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    const std::string old = host("/private/var/mobile/Applications/Sys1");
    write(old + "/Documents/d.txt", "d");
    const std::string destination = host("/private/var/mobile/Snapshots/D");
    // The parent exists, so a destination that is absent afterwards shows that no snapshot was
    // begun, not that there was nowhere to put it.
    fs::create_directories(fs::path(destination).parent_path());

    const std::vector<std::vector<std::string>> requests{
        {"system-migrate"},
        {"harbor", "com.example.gone", "2", harborSource},
        {"snapshot", "com.example.carrier", destination, "0", "1"}};
    for (const auto& request : requests) {
        SCOPED_TRACE(request.front());
        Dictionary reply = ask(kAllowed, request);
        // A client that failed outright would give 0 here, as its reply has no "error" entry.
        EXPECT_EQ(errorCode(reply), 108) << helperLog();
        EXPECT_EQ(errorText(reply, "description"), "No mobile user to run as");
        EXPECT_EQ(reply.count("result"), 0u);
    }
    EXPECT_EQ(testsupport::readText(harborSource + "/Container/Documents/a.txt"), "a");
    EXPECT_EQ(testsupport::readText(old + "/Documents/d.txt"), "d");
    EXPECT_FALSE(exists(destination));
    const std::string log = helperLog();
    EXPECT_NE(log.find("Failed to get mobile uid. This is bad"), std::string::npos) << log;
    EXPECT_EQ(log.find("Migrating system app data containers"), std::string::npos);
}

} // namespace
} // namespace bundlewrighttest
