// A user who may run a signed program cannot lend its entitlements to code of its own. An
// unsigned library preloaded into it, or the program run as the traced child of its caller,
// is served by crated, Bundlewright and workspaced as a process without an identity; the
// same program run plainly is served. And workspacectl, which holds the install entitlement,
// is the superuser's only.
#include "platform/foundation/PropertyList.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/workspace/WorkspaceProcessFixture.h"

#include <chrono>
#include <functional>
#include <sys/stat.h>

namespace workspacetest {
namespace {

using namespace std::chrono_literals;

enum class Borrowing { None, PreloadedLibrary, Tracer };

const char* nameOf(Borrowing how) {
    switch (how) {
    case Borrowing::None:
        return "none";
    case Borrowing::PreloadedLibrary:
        return "preloaded";
    case Borrowing::Tracer:
        return "traced";
    }
    return "?";
}

class WorkspaceBorrowedIdentityProcessTest : public WorkspaceProcessFixture {
protected:
    // The signed client, run as the user who borrows it would run it; what it printed, as a
    // property list.
    Dictionary run(Borrowing how, const std::string& client, std::vector<std::string> args) {
        const std::string program = testsupport::builtProgram(client);
        std::vector<std::string> env;
        std::string runner = program;
        if (how == Borrowing::PreloadedLibrary)
            env.push_back("LD_PRELOAD=" +
                          testsupport::builtProgram("tests/platform/tube/tube_preloaded_library"));
        if (how == Borrowing::Tracer) {
            runner = testsupport::builtProgram("tests/platform/tube/tube_traced_runner");
            args.insert(args.begin(), program);
        }
        auto result = device.run(runner, args, env);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        return reply && reply->isDictionary() ? reply->asDictionary()
                                              : Dictionary{{"failed", result.out + result.err}};
    }

    // A system container: crated answers 1 when it made it, 55 when the caller may not.
    bool systemContainer(Borrowing how) {
        const std::string request = dir.file(std::string("container-") + nameOf(how) + ".plist");
        Dictionary body{{"Command", uint64_t(0)},
                        {"ContainerClass", uint64_t(12)},
                        {"UserID", uint64_t(499)},
                        {"Identifier", std::string("com.velbin.test.borrowed-") + nameOf(how)},
                        {"CreateIfNecessary", true}};
        EXPECT_TRUE(
            platform::writePropertyListFile(request, Value(body), platform::PropertyListFormat::Xml)
                .ok());
        Dictionary reply =
            run(how, "tests/containers/front/clients/crated_client_allowed", {request});
        return platform::getOr<uint64_t>(reply, "ReplyError", 0) == 1;
    }

    // A folder of the superuser's, moved into the staging root for the install daemon's user.
    bool stagedFolder(Borrowing how) {
        const std::string folder =
            host(std::string("/private/var/stowd/Library/Incoming/") + nameOf(how) + ".app");
        writeFile(folder + "/Info.plist", "<plist/>");
        Dictionary reply =
            run(how, "tests/installhelper/service/clients/bundlewright_client_allowed",
                {"stage", folder});
        const bool staged = reply.count("path") == 1;
        EXPECT_EQ(staged, !fs::exists(folder)) << platform::Value(reply).description();
        return staged;
    }

    bool installedApp(Borrowing how) {
        Dictionary reply = run(how, std::string("tests/workspace/clients/") + kInstaller,
                               {"install", makeItem({}, nameOf(how))});
        const bool installed = ok(reply);
        EXPECT_EQ(installed, !record("com.example.watchapp").empty())
            << platform::Value(reply).description();
        return installed;
    }

    testsupport::TempDir dir{"borrowed-identity"};
};

TEST_F(WorkspaceBorrowedIdentityProcessTest, ABorrowedSignatureIsServedWithoutItsEntitlements) {
    struct Daemon {
        const char* name;
        std::function<bool(Borrowing)> granted;
    };
    const std::vector<Daemon> daemons = {
        {"crated", [this](Borrowing how) { return systemContainer(how); }},
        {"Bundlewright", [this](Borrowing how) { return stagedFolder(how); }},
        {"workspaced", [this](Borrowing how) { return installedApp(how); }},
    };
    for (const Daemon& daemon : daemons) {
        SCOPED_TRACE(daemon.name);
        for (Borrowing how : {Borrowing::PreloadedLibrary, Borrowing::Tracer}) {
            SCOPED_TRACE(nameOf(how));
            EXPECT_FALSE(daemon.granted(how)) << device.logs();
        }
        EXPECT_TRUE(daemon.granted(Borrowing::None)) << device.logs();
    }
}

// Others can neither run the tool nor read it to make a copy; a copy they run says no and
// installs nothing.
TEST_F(WorkspaceBorrowedIdentityProcessTest, WorkspacectlIsTheSuperusersOnly) {
    const std::string tool = testsupport::builtProgram("tools/workspacectl/workspacectl");
    struct stat st {};
    ASSERT_EQ(::stat(tool.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);

    const std::string copy = device.reachableCopy(tool);
    ASSERT_FALSE(copy.empty());
    const std::string item = makeItem({});
    testsupport::letOthersThrough(itemsDirectory());
    auto launch = device.launch({copy, "install", item});
    launch.stdoutPath = dir.file("workspacectl.out");
    launch.stderrPath = dir.file("workspacectl.err");
    launch.uid = 65534;
    auto started = testsupport::Process::start(launch);
    ASSERT_TRUE(started.ok()) << started.error().description();
    auto status = (*started)->wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_EQ(testsupport::readText(dir.file("workspacectl.err")),
              "workspacectl: only the superuser may run this\n");
    EXPECT_TRUE(record("com.example.watchapp").empty());
}

} // namespace
} // namespace workspacetest
