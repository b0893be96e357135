#include "containers/operations/QRVReplace.h"

#include "containers/storage/QRVGlobalConfiguration.h"
#include "tests/containers/operations/OperationsFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using crated::FileURL;
using crated::QRVReplace;
using platform::Dictionary;
using platform::Value;

class QRVReplaceTest : public operationstest::OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        if (IsSkipped())
            return;
        platform::devinfo::setAnswerForTesting("InternalBuild", Value(false));
        makePair();
    }
    // The old container with content of its own, and the fresh one that is to replace it.
    void makePair() {
        old = make("com.example.app");
        fresh = make("com.example.app", 2, 501, true);
        ASSERT_TRUE(old && fresh);
        oldPath = old->url().path();
        freshPath = fresh->url().path();
        oldUuid = old->uuid();
        freshUuid = fresh->uuid();
        writeFile(oldPath + "/Documents/old-content", "old");
    }
    void TearDown() override {
        QRVReplace::setStepObserverForTesting(nullptr);
        OperationsFixture::TearDown();
    }

    uint64_t replace(bool preserve) {
        uint64_t code = 1;
        QRVReplace::replaceContainer(*daemon, Value(oldUuid), Value(freshUuid), 501, 501,
                                     "com.example.app", "com.example.app", 2, 2, preserve, false,
                                     &code);
        return code;
    }

    std::string replaceDirectory() {
        return crated::QRVGlobalConfiguration::sharedInstance().replaceDirectory().path();
    }
    size_t replaceFiles() {
        return std::distance(fs::directory_iterator(replaceDirectory()), fs::directory_iterator());
    }
    std::string liveRoot() { return fs::path(oldPath).parent_path(); }
    std::string staging() {
        return crated::QRVGlobalConfiguration::sharedInstance()
            .stagingDirectoryURLForUser(501)
            .path();
    }
    bool recover(platform::Error* error = nullptr) {
        return QRVReplace::_recoverFromReplaceOperationsWithError(*daemon, error);
    }

    // The replace of the pair by a daemon of its own, killed at `step`. A program, not a
    // fork of this process: a forked child would share this process's kernel connection and
    // epoll instance, and inherit whatever lock another of its threads held at the fork.
    // One that runs far past the moment it should have ended is stopped and reported.
    ::testing::AssertionResult replaceEndedAt(int step, bool preserve) {
        const std::string log = dir.path() + "/replace-step.log";
        std::filesystem::remove(log);
        testsupport::Process::Launch launch;
        launch.argv = {
            testsupport::builtProgram("tests/containers/operations/clients/crated_replace_step"),
            root,
            "501",
            std::to_string(crated::kQRVContainerClassDataApplication),
            "com.example.app",
            oldUuid.string(),
            freshUuid.string(),
            std::to_string(step),
            preserve ? "preserve" : "move"};
        launch.env = testsupport::environmentWith({});
        launch.stdoutPath = log;
        auto child = testsupport::Process::start(launch);
        if (!child.ok())
            return ::testing::AssertionFailure() << child.error().description();
        // Far past the few milliseconds it takes, and well inside ctest's time-out for the test.
        const auto limit = std::chrono::seconds(15);
        const std::optional<int> status = (*child)->wait(limit);
        if (!status) {
            const std::string threads = testsupport::threadStates((*child)->pid());
            return ::testing::AssertionFailure()
                   << "the replace (pid " << (*child)->pid() << ") did not end at step " << step
                   << " within " << limit.count() << " s; its threads:\n"
                   << threads << "its output:\n"
                   << testsupport::readText(log);
        }
        if (*status != 128 + SIGKILL)
            return ::testing::AssertionFailure() << "the replace ended with status " << *status
                                                 << ", not at step " << step << ":\n"
                                                 << testsupport::readText(log);
        return ::testing::AssertionSuccess();
    }

    Record old;
    Record fresh;
    std::string oldPath;
    std::string freshPath;
    platform::Uuid oldUuid;
    platform::Uuid freshUuid;
};

TEST_F(QRVReplaceTest, NewContainerTakesItsOwnNameInTheOldOnesClassRoot) {
    ASSERT_EQ(replace(false), 1u);
    const std::string destination = liveRoot() + "/" + fs::path(freshPath).filename().string();
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_FALSE(fs::exists(freshPath));
    EXPECT_TRUE(fs::is_directory(destination + "/Documents"));
    EXPECT_EQ(replaceFiles(), 0u);

    auto found = lookUp("com.example.app");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url().path(), destination);
    EXPECT_EQ(found->uuid(), freshUuid);
    EXPECT_FALSE(found->transient());
}

TEST_F(QRVReplaceTest, PreservingTheUUIDKeepsPathAndIdentityAcrossARestart) {
    ASSERT_EQ(replace(true), 1u);
    EXPECT_FALSE(fs::exists(oldPath + "/Documents/old-content"));
    EXPECT_TRUE(fs::is_directory(oldPath + "/Documents"));
    EXPECT_FALSE(fs::exists(freshPath));
    EXPECT_EQ(replaceFiles(), 0u);
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "before");
        if (restarted)
            restart();
        auto found = lookUp("com.example.app");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->url().path(), oldPath);
        EXPECT_EQ(found->uuid(), oldUuid);
    }
}

TEST_F(QRVReplaceTest, ABundleReplaceDropsTheOldCodeSigningInfo) {
    auto installed = make("com.example.bundle", crated::kQRVContainerClassBundleApplication, 33);
    auto staged = make("com.example.bundle", crated::kQRVContainerClassBundleApplication, 33, true);
    ASSERT_TRUE(installed && staged);
    uint64_t code = 1;
    QRVReplace::replaceContainer(*daemon, Value(installed->uuid()), Value(staged->uuid()), 33, 33,
                                 "com.example.bundle", "com.example.bundle", 1, 1, false, false,
                                 &code);
    EXPECT_EQ(code, 1u);
    auto found = lookUp("com.example.bundle", crated::kQRVContainerClassBundleApplication, 33);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid(), staged->uuid());
}

TEST_F(QRVReplaceTest, RefusedReplacesTouchNothing) {
    auto other = make("com.example.other", crated::kQRVContainerClassDataAddonKitPlugin);
    auto wellKnownOld = make("com.example.sysdaemon", crated::kQRVContainerClassDataSystem, 499);
    auto wellKnownNew = make("com.velbin.geolocd", crated::kQRVContainerClassDataSystem, 499);
    ASSERT_TRUE(other && wellKnownOld && wellKnownNew);
    // Something already sits where the new container would land.
    const std::string taken = liveRoot() + "/" + fs::path(freshPath).filename().string();

    struct Case {
        const char* name;
        Value oldUuid, newUuid;
        uint32_t oldUser, newUser;
        std::string oldId, newId;
        uint64_t oldClass, newClass;
        bool preserve;
        bool occupyDestination;
        uint64_t expected;
    };
    const Value o(oldUuid), n(freshUuid);
    const std::string app = "com.example.app";
    const Case cases[] = {
        {"same container", o, o, 501, 501, app, app, 2, 2, false, false, 22},
        {"new uuid not a uuid", o, Value("x"), 501, 501, app, app, 2, 2, false, false, 11},
        {"new class 0", o, n, 501, 501, app, app, 2, 0, false, false, 11},
        {"old uuid not a uuid", Value(int64_t(3)), n, 501, 501, app, app, 2, 2, false, false, 11},
        {"classes differ", o, Value(other->uuid()), 501, 501, app, "com.example.other", 2, 4, false,
         false, 23},
        {"users differ", o, n, 501, 502, app, app, 2, 2, false, false, 56},
        {"no old uuid but preserving", Value(), n, 0, 501, "", app, 0, 2, true, false, 11},
        {"old not found", Value(platform::Uuid::random()), n, 501, 501, app, app, 2, 2, false,
         false, 21},
        {"new not found", o, Value(platform::Uuid::random()), 501, 501, app, app, 2, 2, false,
         false, 21},
        {"new name not a uuid", Value(wellKnownOld->uuid()), Value(wellKnownNew->uuid()), 499, 499,
         "com.example.sysdaemon", "com.velbin.geolocd", 12, 12, false, false, 10},
        {"destination taken", o, n, 501, 501, app, app, 2, 2, false, true, 27},
        {"promotion over a live container", Value(), n, 0, 501, "", app, 0, 2, false, false, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.occupyDestination)
            fs::create_directories(taken);
        uint64_t code = 1;
        QRVReplace::replaceContainer(*daemon, c.oldUuid, c.newUuid, c.oldUser, c.newUser, c.oldId,
                                     c.newId, c.oldClass, c.newClass, c.preserve, false, &code);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(readFile(oldPath + "/Documents/old-content"), "old");
        EXPECT_TRUE(fs::is_directory(freshPath));
        EXPECT_EQ(replaceFiles(), 0u);
        if (c.occupyDestination)
            fs::remove_all(taken);
    }
}

TEST_F(QRVReplaceTest, WithoutAnOldContainerATransientOneIsPromoted) {
    auto lone = make("com.example.lone", 2, 501, true);
    ASSERT_TRUE(lone);
    const std::string name = fs::path(lone->url().path()).filename();
    uint64_t code = 1;
    QRVReplace::replaceContainer(*daemon, Value(), Value(lone->uuid()), 0, 501, "",
                                 "com.example.lone", 0, 2, false, false, &code);
    ASSERT_EQ(code, 1u);
    auto found = lookUp("com.example.lone");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url().path(), liveRoot() + "/" + name);
    EXPECT_EQ(found->uuid(), lone->uuid());
    EXPECT_EQ(replaceFiles(), 0u);
}

TEST_F(QRVReplaceTest, AFailedMoveOfTheNewContainerPutsTheOldOneBack) {
    QRVReplace::setStepObserverForTesting([&](int step) {
        if (step == 11)
            fs::rename(freshPath, freshPath + "-gone");
    });
    EXPECT_EQ(replace(false), 15u);
    EXPECT_EQ(readFile(oldPath + "/Documents/old-content"), "old");
    EXPECT_EQ(replaceFiles(), 0u);
    auto found = lookUp("com.example.app");
    ASSERT_TRUE(found) << "the old record is cached again";
    EXPECT_EQ(found->uuid(), oldUuid);
}

TEST_F(QRVReplaceTest, AFailedRollBackKeepsTheReplaceFileForTheNextStart) {
    const std::string aside = dir.path() + "/aside";
    QRVReplace::setStepObserverForTesting([&](int step) {
        if (step != 11)
            return;
        fs::rename(freshPath, freshPath + "-gone");
        for (const auto& entry : fs::directory_iterator(staging()))
            if (platform::Uuid::parse(entry.path().filename().string()))
                fs::rename(entry.path(), aside);
    });
    EXPECT_EQ(replace(false), 15u);
    EXPECT_EQ(replaceFiles(), 1u);
    platform::Error error;
    EXPECT_FALSE(recover(&error)) << "staging is still gone";
    EXPECT_EQ(error.code(), 35);
    EXPECT_EQ(replaceFiles(), 1u);
}

TEST_F(QRVReplaceTest, AnExceptionBetweenTheMovesRollsBack) {
    QRVReplace::setStepObserverForTesting([](int step) {
        if (step == 10)
            throw std::runtime_error("injected");
    });
    EXPECT_EQ(replace(true), 40u);
    EXPECT_EQ(readFile(oldPath + "/Documents/old-content"), "old");
    EXPECT_EQ(replaceFiles(), 0u);
}

// The daemon is killed after each step in turn; the next start finds one whole container.
TEST_F(QRVReplaceTest, ADaemonEndedAtAnyStepRecoversOneWholeContainer) {
    const std::string destination = liveRoot() + "/" + fs::path(freshPath).filename().string();
    for (bool preserve : {true, false}) {
        for (int step = 9; step <= 17; ++step) {
            SCOPED_TRACE((preserve ? "preserving, step " : "step ") + std::to_string(step));
            // A fresh pair for each run, from the state a real start would see.
            restart();
            fs::remove_all(oldPath);
            fs::remove_all(destination);
            ASSERT_NO_FATAL_FAILURE(makePair());
            const std::string newDestination =
                preserve ? oldPath : liveRoot() + "/" + fs::path(freshPath).filename().string();
            ASSERT_TRUE(replaceEndedAt(step, preserve));

            restart();
            ASSERT_TRUE(recover());
            EXPECT_EQ(replaceFiles(), 0u);
            auto found = lookUp("com.example.app");
            ASSERT_TRUE(found);
            const bool newInPlace = step >= 12;
            EXPECT_EQ(found->url().path(), newInPlace ? newDestination : oldPath);
            EXPECT_EQ(fs::exists(found->url().path() + "/Documents/old-content"), !newInPlace);
            EXPECT_TRUE(fs::is_directory(found->url().path() + "/Library"));
            EXPECT_EQ(found->uuid(), newInPlace && !preserve ? freshUuid : oldUuid);
            oldPath = found->url().path();
        }
    }
}

class QRVReplaceFileTest : public operationstest::OperationsFixture {
protected:
    std::string file(const std::string& name) {
        return crated::QRVGlobalConfiguration::sharedInstance().replaceDirectory().path() + "/" +
               name;
    }
    void writePlist(const std::string& path, const Value& contents) {
        ASSERT_TRUE(
            platform::writePropertyListFile(path, contents, platform::PropertyListFormat::Binary)
                .ok());
    }
    static Dictionary entry(const std::string& oldPath, const std::string& newPath,
                            const std::string& stagingPath, const std::string& destPath) {
        return {{crated::kQRVReplaceOperationOldURLKey, oldPath},
                {crated::kQRVReplaceOperationNewURLKey, newPath},
                {crated::kQRVReplaceOperationStagingURLKey, stagingPath},
                {crated::kQRVReplaceOperationDestURLKey, destPath}};
    }
};

TEST_F(QRVReplaceFileTest, OnlyFourAbsolutePathsMakeAValidFile) {
    const Dictionary good = entry("/a/old", "/a/new", "/a/staging", "/a/dest");
    auto missingKey = good;
    missingKey.erase(crated::kQRVReplaceOperationDestURLKey);
    auto number = good;
    number[crated::kQRVReplaceOperationOldURLKey] = Value(int64_t(1));
    auto relative = good;
    relative[crated::kQRVReplaceOperationStagingURLKey] = Value("a/staging");
    auto dotDot = good;
    dotDot[crated::kQRVReplaceOperationOldURLKey] = Value("/a/../../etc");
    struct Case {
        const char* name;
        Value contents;
    };
    const Case bad[] = {{"an array", Value(platform::Array{Value("x")})},
                        {"a key missing", Value(missingKey)},
                        {"a number", Value(number)},
                        {"a relative path", Value(relative)},
                        {"a dot-dot path", Value(dotDot)}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        writePlist(file("bad.plist"), c.contents);
        platform::Error error;
        EXPECT_FALSE(QRVReplace::_readAndValidateReplaceFileAtUrl(
            FileURL::fileURLWithPath(file("bad.plist")), &error));
        EXPECT_EQ(error.code(), 35);
    }
    writeFile(file("garbage.plist"), "not a property list");
    platform::Error error;
    EXPECT_FALSE(QRVReplace::_readAndValidateReplaceFileAtUrl(
        FileURL::fileURLWithPath(file("garbage.plist")), &error));
    EXPECT_EQ(error.code(), 35);

    ASSERT_TRUE(QRVReplace::_writeToDiskReplaceAt(
        FileURL::fileURLWithPath(file("good.plist")), FileURL::fileURLWithPath("/a/old", true),
        FileURL::fileURLWithPath("/a/new", true), FileURL::fileURLWithPath("/a/staging", true),
        FileURL::fileURLWithPath("/a/dest", true), &error));
    auto info = QRVReplace::_readAndValidateReplaceFileAtUrl(
        FileURL::fileURLWithPath(file("good.plist")), &error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->stagingURL.path(), "/a/staging");
    EXPECT_TRUE(info->destURL.hasDirectoryPath());

    EXPECT_FALSE(QRVReplace::_writeToDiskReplaceAt(FileURL::fileURLWithPath(file("none.plist")),
                                                   FileURL(), info->newURL, info->stagingURL,
                                                   info->destURL, &error));
    EXPECT_EQ(error.code(), 33);
}

TEST_F(QRVReplaceFileTest, RecoveryDecidesByWhatIsOnDisk) {
    struct Case {
        const char* name;
        bool oldExists;
        bool destExists;
        bool stagingBack; // staging moved to the old place
    };
    const Case cases[] = {
        {"old never moved", true, false, false},
        {"preserving, new already in place", true, true, false},
        {"old only in staging", false, false, true},
        {"new in place", false, true, false},
    };
    const std::string base = root + "/private/var/recovery";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        const std::string oldPath = base + "/old", dest = base + "/dest";
        const std::string stagingPath = base + "/staging";
        writeFile(stagingPath + "/from-staging", "s");
        if (c.oldExists)
            writeFile(oldPath + "/from-old", "o");
        if (c.destExists)
            writeFile(dest + "/from-new", "n");
        writePlist(file("A.plist"), Value(entry(oldPath, base + "/new", stagingPath, dest)));
        auto numbered = entry(oldPath, base + "/new", stagingPath, dest);
        numbered[crated::kQRVReplaceOperationStagingURLKey] = Value(int64_t(1));
        writePlist(file("B.plist"), Value(numbered));
        writePlist(file("C.plist"), Value(Dictionary{{"junk", Value(true)}}));

        platform::Error error;
        ASSERT_TRUE(QRVReplace::_recoverFromReplaceOperationsWithError(*daemon, &error));
        EXPECT_TRUE(fs::is_empty(
            crated::QRVGlobalConfiguration::sharedInstance().replaceDirectory().path()))
            << "valid or not, every file is disposed of";
        EXPECT_EQ(fs::exists(oldPath + "/from-staging"), c.stagingBack);
        EXPECT_EQ(fs::exists(stagingPath), !c.stagingBack);
        EXPECT_EQ(fs::exists(oldPath + "/from-old"), c.oldExists);
        EXPECT_EQ(fs::exists(dest + "/from-new"), c.destExists);
    }
}

} // namespace
