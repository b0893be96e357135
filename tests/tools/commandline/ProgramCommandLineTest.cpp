// Every tool and daemon parses its command line the same way: help and version on stdout with
// status 0, a refused command line as one sentence on stderr with status 2, and a root that is
// not a restored device refused (status 1) before anything is made on it.
#include "platform/foundation/AtomicFile.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A file that cannot be read counts as empty, so a program that never started shows no output
// instead of stopping the test.
std::string textOf(const std::string& path) {
    auto text = platform::readFile(path);
    return text ? *text : "";
}

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// One row of the table below. The fields with defaults come last, so a row spells them out only as
// far as the last one that differs.
struct Program {
    const char* path; // in the build tree
    const char* name;
    // Appended after the option under test, so that the option or the root is the only thing wrong
    // with the command line.
    Args work; // what makes a whole command line after the options
    // False for programs that are left out of the test of a missing root.
    bool takesRoot = true;
    // 1 where the default root is looked for and refused, 2 where the empty command line is itself
    // refused, 0 where the program has nothing to object to.
    int bareStatus = 1; // with no arguments, in a folder without ./var/watch
    // An option given without its value to provoke a refusal; null skips that check.
    const char* valueOption = "--root";
};

// Every test walks this whole table, so a program added here gets all the checks that its fields
// allow.
const Program kPrograms[] = {
    {"platform/svcmgr/svcmgr", "svcmgr", {}, true, 1, "--definitions"},
    {"platform/simkernel/simkernel", "simkernel", {}},
    {"platform/notify/crierd", "crierd", {}},
    {"appinstall/wareferryd", "wareferryd", {}},
    {"containers/crated", "crated", {}},
    {"calendarsync/agendamirrord", "agendamirrord", {}},
    {"workspace/workspaced", "workspaced", {}},
    {"installhelper/service/Bundlewright", "Bundlewright", {}},
    {"keybag/lockvaultd", "lockvaultd", {"--init"}},
    {"connectivity/daemon/tetherd", "tetherd", {}},
    {"consent/grantd", "grantd", {}},
    {"housekeeping/Chorewheel/Chorewheel", "Chorewheel", {}},
    {"housekeeping/Hoardtrim/Hoardtrim", "Hoardtrim", {}},
    {"photoderivatives/Stillforge", "Stillforge", {}},
    {"platform/pluginhost/pluginhost", "pluginhost", {"/bundle", "Principal"}, true, 2},
    {"platform/notify/notifyctl", "notifyctl", {"names"}, true, 2},
    {"platform/appstate/appstatectl", "appstatectl", {"set", "com.example.app", "1"}, true, 2},
    {"tools/workspacectl/workspacectl", "workspacectl", {"list"}, true, 2},
    {"tools/firstapp/firstapp", "firstapp", {}},
    {"tools/tetherapp/tetherapp", "tetherapp", {"serve"}},
    {"tools/tetherapp/tetherprivate", "tetherprivate", {}},
    {"tools/syncdecode/syncdecode", "syncdecode", {}, false, 0, nullptr},
    {"platform/sandboxtoken/sandboxtokenctl",
     "sandboxtokenctl",
     {"consume", "/a", "token", "1"},
     true,
     2},
    {"platform/simkernel/simkernelctl", "simkernelctl", {"dump"}, true, 2},
    {"platform/volumetools/newfs_stratafs",
     "newfs_stratafs",
     {"-v", "data", "-s", "1", "disk0s1"},
     true,
     2,
     "-v"},
    {"platform/volumetools/fsck_stratafs", "fsck_stratafs", {"-q", "disk0s1s1"}, true, 2},
    {"platform/volumetools/mount_stratafs",
     "mount_stratafs",
     {"disk0s1s1", "/private/var"},
     true,
     2},
    {"platform/codesign/velbin-sign", "velbin-sign", {"show", "/a"}, false, 2, nullptr},
    {"tools/tubectl/tubectl", "tubectl", {"services"}, true, 2},
    {"tools/xosign/xosign", "xosign", {"stub", "out", "1"}, false, 2, nullptr},
    {"platform/hop/hopd", "hopd", {}},
    {"tools/phone/phone", "phone", {"send", "--id", "P"}, true, 2},
    {"tools/hopctl/hopctl", "hopctl", {"devices"}, true, 2},
    {"tools/purgectl/purgectl", "purgectl", {"com.example.owner", "cancel"}, true, 2},
    {"tools/skyshot/skyshot", "skyshot", {"status"}, true, 2},
};

// The status stays -1 when the program could not be started or did not end in time, which no
// expected status equals.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// One line that ends in a full stop (or a question) and starts with the program's name.
::testing::AssertionResult isOneSentence(const std::string& text, const std::string& name) {
    // The first newline must also be the last character. The test for empty text is needed: there
    // size() - 1 wraps round to npos, which is just what find returns, and the two would compare
    // equal.
    const bool oneLine = !text.empty() && text.find('\n') == text.size() - 1;
    // The last character is the newline, so the stop is the one before it: in "x: no.\n", 7
    // characters long, that is index 5.
    const bool ends =
        text.size() > 1 && (text[text.size() - 2] == '.' || text[text.size() - 2] == '?');
    if (oneLine && ends && text.rfind(name + ": ", 0) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "not one sentence of " << name << ": \"" << text << "\"";
}

// Gives each test a fresh directory holding an empty working folder, the two output files and the
// name of a root that is never created. The output files lie beside the working folder, not in it,
// so that expectNothingMade can demand that the folder is still empty.
class ProgramCommandLineTest : public ::testing::Test {
protected:
    // In an empty folder, without $VELBIN_ROOT: the default root is ./var/watch there.
    Outcome run(const Program& p, const Args& args) {
        // The program's path arrives as $0 and its arguments as "$@", so the shell does not split
        // or expand them again. With exec the program takes over the shell's process, and the
        // status waited for is its own.
        std::string command = "cd '" + cwd_ + "' && unset VELBIN_ROOT && exec \"$0\" \"$@\"";
        Args argv{"/bin/sh", "-c", command, testsupport::builtProgram(p.path)};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = files_.file("out"), err = files_.file("err");
        // Process appends to its output files and every run of a test uses the same two, so
        // without this a run would also read what earlier ones printed.
        fs::remove(out);
        fs::remove(err);
        Outcome r;
        auto process =
            testsupport::Process::start({argv, testsupport::environmentWith({}), out, err});
        if (!process)
            return r;
        // A program still running after 30 seconds gives -1, and is killed when `process` goes out
        // of scope.
        r.status = (*process)->wait(std::chrono::seconds(30)).value_or(-1);
        r.out = textOf(out);
        r.err = textOf(err);
        return r;
    }

    // Called after each program, while its name is still in the trace, so that whatever was made
    // is blamed on the program that made it.
    void expectNothingMade() const {
        EXPECT_TRUE(fs::is_empty(cwd_)) << "made in the working folder";
        EXPECT_FALSE(fs::exists(typo_)) << "the mistyped root was made";
    }

    // Declared before the two paths because their initialisers call files_.file(), and members are
    // initialised in the order of declaration.
    testsupport::TempDir files_{"commandline"};
    std::string cwd_ = files_.file("cwd");
    std::string typo_ = files_.file("no-such-root");

    void SetUp() override { fs::create_directories(cwd_); }
};

TEST_F(ProgramCommandLineTest, HelpAndVersionGoToStdoutWithStatusZero) {
    for (const auto& p : kPrograms) {
        SCOPED_TRACE(p.name);
        for (const char* flag : {"--help", "-h"}) {
            auto r = run(p, {flag});
            EXPECT_EQ(r.status, 0) << flag;
            EXPECT_EQ(r.err, "") << flag;
            EXPECT_NE(r.out.find(std::string("Usage: ") + p.name), std::string::npos) << r.out;
        }
        auto version = run(p, {"--version"});
        EXPECT_EQ(version.status, 0);
        // Compared whole, so an extra line or a missing newline fails too.
        EXPECT_EQ(version.out, std::string(p.name) + " " + VELBIN_PROJECT_VERSION + "\n");
        EXPECT_EQ(version.err, "");
        expectNothingMade();
    }
}

TEST_F(ProgramCommandLineTest, AnUnknownFlagOrAMissingValueIsOneSentenceWithStatusTwo) {
    for (const auto& p : kPrograms) {
        SCOPED_TRACE(p.name);
        // The unknown flag comes first and the working arguments follow, so a refusal over a
        // missing argument cannot pass for this one; the message must also name the flag.
        Args unknown{"--no-such-flag"};
        unknown.insert(unknown.end(), p.work.begin(), p.work.end());
        auto r = run(p, unknown);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(isOneSentence(r.err, p.name));
        EXPECT_NE(r.err.find("--no-such-flag"), std::string::npos) << r.err;
        if (p.valueOption) {
            // The option stands last with nothing after it, so there is no word that could be
            // taken as its value.
            auto missing = run(p, {p.valueOption});
            EXPECT_EQ(missing.status, 2);
            EXPECT_TRUE(isOneSentence(missing.err, p.name));
            EXPECT_NE(missing.err.find(p.valueOption), std::string::npos) << missing.err;
        }
        expectNothingMade();
    }
}

TEST_F(ProgramCommandLineTest, NoArgumentsInAFolderWithoutADeviceMakesNothing) {
    for (const auto& p : kPrograms) {
        SCOPED_TRACE(p.name);
        auto r = run(p, {});
        // With no root option and VELBIN_ROOT unset, what is left is the default root below the
        // empty working folder.
        EXPECT_EQ(r.status, p.bareStatus) << r.err;
        if (p.bareStatus != 0) {
            EXPECT_TRUE(isOneSentence(r.err, p.name));
        }
        // The message has to give the default root as a full path, not as "./var/watch", so the
        // user sees which folder was looked in.
        if (p.bareStatus == 1) {
            EXPECT_NE(r.err.find(cwd_ + "/var/watch"), std::string::npos) << r.err;
        }
        expectNothingMade();
    }
}

TEST_F(ProgramCommandLineTest, ARootThatDoesNotExistIsRefusedAndNotMade) {
    for (const auto& p : kPrograms) {
        if (!p.takesRoot)
            continue;
        SCOPED_TRACE(p.name);
        // The parent directory exists and only the last component is missing, so a program that
        // simply created its root would succeed in making it; expectNothingMade would then find
        // it.
        Args args{"--root", typo_};
        args.insert(args.end(), p.work.begin(), p.work.end());
        auto r = run(p, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(isOneSentence(r.err, p.name));
        EXPECT_NE(r.err.find(typo_ + " does not exist"), std::string::npos) << r.err;
        expectNothingMade();
    }
}

} // namespace
