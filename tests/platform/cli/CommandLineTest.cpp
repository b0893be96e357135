#include "platform/cli/CommandLine.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using platform::cli::CommandLine;

namespace {

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// A daemon with one ranged number, as hopd's port.
struct PortDaemon {
    CommandLine line{"portd", "Serves on a port.", CommandLine::Kind::Daemon};
    int port = 0;
    PortDaemon() { line.app().add_option("--tcp", port, "The port")->check(CLI::Range(1, 65535)); }
};

// A tool with subcommands, one of them with an option named as the version flag.
struct FixtureTool {
    CommandLine line{"fixturetool", "Makes fixtures."};
    std::string item;
    std::string version;
    FixtureTool() {
        line.app().require_subcommand(1);
        auto* fixture = line.app().add_subcommand("fixture", "Writes a fixture");
        fixture->add_option("item", item)->required();
        fixture->add_option("--version", version, "The fixture's version");
        line.app().add_subcommand("list", "Lists them");
    }
};

Outcome parse(CommandLine& line, std::vector<std::string> args) {
    args.insert(args.begin(), line.name());
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    Outcome o;
    o.status = line.parse(int(argv.size()), argv.data(), out, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// One line, ending in a full stop.
bool isOneSentence(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1 && text[text.size() - 2] == '.';
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(restored_));
        platform::setDeviceRoot(restored_);
    }
    void TearDown() override { platform::log::setLinesToStandardError(true); }

    testsupport::TempDir dir_{"cli"};
    std::string restored_ = dir_.file("restored");
};

TEST_F(CommandLineTest, HelpAndVersionGoToStdoutAndEndTheProgramWithZero) {
    for (const char* flag : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(flag);
        PortDaemon d;
        auto o = parse(d.line, {flag});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_NE(o.out, "");
    }
    PortDaemon d;
    EXPECT_EQ(parse(d.line, {"--version"}).out,
              std::string("portd ") + platform::cli::projectVersion() + "\n");
    PortDaemon h;
    auto help = parse(h.line, {"--help"}).out;
    EXPECT_NE(help.find("--tcp"), std::string::npos);
    EXPECT_NE(help.find("--root"), std::string::npos);
}

TEST_F(CommandLineTest, ARefusedCommandLineIsOneSentenceOnStderrAndStatusTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {"unknown option", {"--bogus"}, "--bogus"},
        {"stray argument", {"extra"}, "extra"},
        {"missing value", {"--tcp"}, "--tcp"},
        {"port out of range", {"--tcp", "70000"}, "70000"},
        {"port zero", {"--tcp=0"}, "0"},
        {"not a number", {"--tcp", "abc"}, "abc"},
        {"root without value", {"--root"}, "--root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortDaemon d;
        auto o = parse(d.line, c.args);
        EXPECT_EQ(o.status, platform::cli::kUsageExit);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(isOneSentence(o.err)) << o.err;
        EXPECT_EQ(o.err.rfind("portd: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.mentions), std::string::npos) << o.err;
    }
}

TEST_F(CommandLineTest, ValuesAreTakenInBothSpellings) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--tcp", "4464"}, std::vector<std::string>{"--tcp=4464"}}) {
        PortDaemon d;
        EXPECT_EQ(parse(d.line, args).status, std::nullopt);
        EXPECT_EQ(d.port, 4464);
    }
}

TEST_F(CommandLineTest, ADaemonRefusesARootThatIsNotARestoredDeviceAndMakesNothing) {
    const std::string missing = dir_.file("typo");
    const std::string bare = dir_.file("bare");
    const std::string file = dir_.file("a-file");
    std::filesystem::create_directories(bare);
    ASSERT_TRUE(platform::writeFileAtomically(file, "not a device"));
    for (const auto& root : {missing, bare, file}) {
        SCOPED_TRACE(root);
        PortDaemon d;
        auto o = parse(d.line, {"--root", root});
        EXPECT_EQ(o.status, platform::cli::kNoDeviceExit);
        EXPECT_TRUE(isOneSentence(o.err)) << o.err;
        EXPECT_NE(o.err.find(root), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("watch restore"), std::string::npos) << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_empty(bare));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(CommandLineTest, TheRootComesFromTheOptionElseFromTheEnvironment) {
    const std::string other = dir_.file("other");
    ASSERT_TRUE(platform::createFreshDeviceRoot(other));
    PortDaemon given;
    EXPECT_EQ(parse(given.line, {"--root", other}).status, std::nullopt);
    EXPECT_EQ(platform::deviceRoot(), other);

    platform::setDeviceRoot(dir_.file("typo"));
    PortDaemon fromEnvironment;
    auto o = parse(fromEnvironment.line, {});
    EXPECT_EQ(o.status, platform::cli::kNoDeviceExit);
    EXPECT_NE(o.err.find(dir_.file("typo")), std::string::npos) << o.err;
}

TEST_F(CommandLineTest, SubcommandsAreRequiredAndKeepTheirOwnOptions) {
    FixtureTool none;
    auto o = parse(none.line, {});
    EXPECT_EQ(o.status, platform::cli::kUsageExit);
    EXPECT_TRUE(isOneSentence(o.err)) << o.err;

    FixtureTool typo;
    EXPECT_EQ(parse(typo.line, {"lsit"}).status, platform::cli::kUsageExit);

    FixtureTool versioned;
    EXPECT_EQ(parse(versioned.line, {"fixture", "item", "--version", "2.0"}).status, std::nullopt);
    EXPECT_EQ(versioned.item, "item");
    EXPECT_EQ(versioned.version, "2.0");
}

TEST_F(CommandLineTest, AToolKeepsLogLinesOffTheTerminalUnlessVerbose) {
    FixtureTool quiet;
    EXPECT_EQ(parse(quiet.line, {"list"}).status, std::nullopt);
    EXPECT_FALSE(platform::log::linesToStandardError());

    FixtureTool verbose;
    EXPECT_EQ(parse(verbose.line, {"--verbose", "list"}).status, std::nullopt);
    EXPECT_TRUE(platform::log::linesToStandardError());

    platform::log::setLinesToStandardError(false);
    PortDaemon daemon;
    EXPECT_EQ(parse(daemon.line, {}).status, std::nullopt);
    EXPECT_FALSE(platform::log::linesToStandardError()) << "a daemon's stderr is left as set";
}

} // namespace
