// Chorewheel as svcmgr starts it for its activity, on a device with a statistics fixture: the
// figures it sends, how the lock state stops it, and who may fire it.
#include "housekeeping/Chorewheel/ChorewheelActivity.h"
#include "housekeeping/Chorewheel/LockStateWatch.h"
#include "housekeeping/Chorewheel/RoundSignificant.h"
#include "housekeeping/launch/ChorewheelServiceDefinition.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileSystemStatistics.h"
#include "platform/notify/Notify.h"
#include "platform/stats/TYClient.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>

namespace {

namespace fs = std::filesystem;
// A file that cannot be opened gives an empty string, which suits the one use here, the text of a
// failure message.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
namespace protocol = platform::svcmgr::protocol;
using chorewheel::kChoreWheelActivity;
using chorewheel::kChorewheelServiceLabel;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using Figures = std::map<std::string, int64_t>;

// sent() keeps only keys with this prefix and cuts it off, so the figure names in the tests are
// what follows it.
const std::string kPrefix = "com.velbin.FileSystemInfo.";
// The figures that are sent even when the lock state stops the rest.
const char* const kVolumeKeys[] = {"FilesCount", "DirectoriesCount", "MetadataMB", "TotalFreeSize",
                                   "TotalSize"};

Dictionary values(std::vector<int64_t> list) {
    Array array;
    for (int64_t v : list)
        array.push_back(v);
    return Dictionary{{"Values", array}};
}

// Selector s answers s * 1000 + i for value i; values past the 42 a histogram sums are large,
// so a bucket that reaches past its end shows.
Dictionary histogramValues(uint32_t selector) {
    std::vector<int64_t> list;
    // Selector 8 is exempt from the large filler because its histogram reads further: the last
    // NameSize bucket adds values 10 to 50, 41 of them, giving 41 * 8000 + 1230 = 329230. The
    // other histograms end at value 41.
    for (int i = 0; i < platform::fs::kFileSystemStatisticsValueCount; ++i)
        list.push_back(selector == 8 || i < 42 ? int64_t(selector) * 1000 + i : 9000000 + i);
    return values(list);
}

class ChorewheelProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points this process's own platform calls at the device, so the states it sets and the
        // scalars it reads are those the program under test uses.
        platform::setDeviceRoot(device_.root());
        fs::create_directories(device_.hostPath("/private/var/chorewheel-fixture/tree"));
        for (int i = 0; i < 40; ++i)
            std::ofstream(
                device_.hostPath("/private/var/chorewheel-fixture/tree/f" + std::to_string(i)));
    }

    void startWithDefinition() {
        ASSERT_TRUE(device_
                        .addService(chorewheel::ChorewheelServiceDefinition(
                            chorewheel::ChorewheelBuiltProgramPath()))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
        // The statistics folder is there before the program counts the volume.
        TYClientSetValueForScalarKey("test.ready", 1);
    }

    void writeStatistics(const Dictionary& fixture) {
        fs::create_directories(device_.hostPath("/.sim/filesystem"));
        ASSERT_TRUE(platform::writePropertyListFile(
            platform::DevicePath(platform::fs::kFileSystemStatisticsFixture), fixture,
            platform::PropertyListFormat::Xml));
    }
    static Dictionary fullStatistics() {
        // The short lists are chosen for rounding to two digits: 1234 gives 1200, 1250 gives 1300,
        // 999 gives 1000, and 57 stays. In selector 3 the third value, 99, must not turn up in a
        // figure.
        Dictionary fixture{
            {"1", values({100, 200, 300, 400, 500})},
            {"2", values({1234, 1250, 57, 999})},
            {"3", values({11, 22, 99, 44})},
            {"11", values({12345, 150, 7, 995, 0, 65})},
        };
        for (uint32_t s : {4, 5, 6, 7, 8, 9, 10, 12})
            fixture[std::to_string(s)] = histogramValues(s);
        return fixture;
    }

    static void setState(const char* name, uint64_t state) {
        // The state is set before the post, so an observer woken by the post reads the new value
        // and not the one before.
        ASSERT_EQ(platform::notify::setState(name, state), NOTIFY_STATUS_OK);
        ASSERT_EQ(notify_post(name), NOTIFY_STATUS_OK);
    }

    // Fires the activity and waits for the run's program to end; its exit status.
    int fireAndWaitForExit(int runs = 1) {
        auto control = device_.control();
        if (!control || !control->fire(kChoreWheelActivity).ok())
            return -1;
        return waitForExit(runs);
    }
    // Runs is the total since the device started, not the number of new runs, so a test that fires
    // again has to pass a growing count.
    int waitForExit(int runs) {
        Dictionary entry;
        bool ended = testsupport::waitUntil([&] {
            entry = device_.service(kChorewheelServiceLabel);
            // All three conditions are needed. The start count keeps the end of an earlier run
            // from being taken for this one, a pid of 0 says that the program is gone, and the
            // exit code has to be recorded before it is read.
            return platform::getOr<int64_t>(entry, protocol::kListStartCountKey, 0) >= runs &&
                   platform::getOr<int64_t>(entry, protocol::kListPidKey, 0) == 0 &&
                   entry.count(protocol::kListLastExitCodeKey);
        });
        // Running out of time gives -1, which the callers tell apart from the 0 they expect.
        return ended ? int(platform::getOr<int64_t>(entry, protocol::kListLastExitCodeKey, -1))
                     : -1;
    }

    // Every figure sent, by its name after the prefix, values read back one by one.
    Figures sent() const {
        Figures figures;
        // The file serves only to learn which keys exist; the values come through the statistics
        // client. With no file yet, the result is an empty map.
        auto scalars = platform::readPropertyListFile(
            device_.hostPath("/private/var/db/aggregatestats/scalars.plist"));
        if (!scalars || !scalars->isDictionary())
            return figures;
        for (const auto& entry : scalars->asDictionary())
            if (entry.first.rfind(kPrefix, 0) == 0)
                figures[entry.first.substr(kPrefix.size())] =
                    TYClientCopyValueForScalarKey(entry.first);
        return figures;
    }
    static std::set<std::string> namesOf(const Figures& figures) {
        std::set<std::string> names;
        for (const auto& entry : figures)
            names.insert(entry.first);
        return names;
    }
    static std::set<std::string> volumeKeys() {
        return std::set<std::string>(std::begin(kVolumeKeys), std::end(kVolumeKeys));
    }

    // The volume's counts as a walk that stays off links sees them now.
    std::pair<int64_t, int64_t> volumeCounts() const {
        // Directories start at 1 because the iterator does not yield the folder it is given, while
        // the expected count includes it.
        int64_t files = 0, directories = 1;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(device_.hostPath("/private/var"), ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // is_directory() follows links, so without the second test a link to a folder would
            // count as a directory. It counts as a file, and the iterator does not descend into
            // it.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ++directories;
            else
                ++files;
        }
        return {files, directories};
    }

    std::string programLog() const { return device_.serviceLog(kChorewheelServiceLabel); }
    static int occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // True once a thread of pid waits in pause(), as the blocking selector does.
    static bool waitsInPause(pid_t pid) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code ec;
        for (const auto& task : fs::directory_iterator(tasks, ec)) {
            // The kernel puts the number of the system call a thread is blocked in first in this
            // file. For a thread that is running it writes a word instead; reading a number then
            // fails and the thread is passed over.
            std::ifstream in(task.path() / "syscall");
            long number = -1;
            if (in >> number && number == SYS_pause)
                return true;
        }
        // Also the answer when the process has already gone: the directory cannot be opened, and
        // the loop has nothing to go through.
        return false;
    }

    testsupport::Device device_{
        testsupport::DeviceOptions{.timeScale = testsupport::kTestTimeScale}};
};

TEST_F(ChorewheelProcessTest, AFullRunSendsEveryFigureAndExits) {
    startWithDefinition();
    writeStatistics(fullStatistics());
    setState(chorewheel::kLockStateNotification, 1);
    ASSERT_EQ(fireAndWaitForExit(), 0);

    struct statvfs st;
    ASSERT_EQ(statvfs(device_.hostPath("/private/var").c_str(), &st), 0);
    // The block counts of statvfs are in units of f_frsize; f_bsize stands in where the file
    // system reports 0.
    const uint64_t block = st.f_frsize ? st.f_frsize : st.f_bsize;
    // Counted after the run has ended, when the program can no longer add files.
    const auto [files, directories] = volumeCounts();
    // MetadataMB is the sum of selector 1's five values, 1500 blocks, turned into bytes before the
    // shift. With 4096-byte blocks that is 6144000 bytes, so 5.
    Figures expected{
        {"FilesCount", chorewheel::round_significant(uint32_t(files), 3)},
        {"DirectoriesCount", chorewheel::round_significant(uint32_t(directories), 3)},
        {"MetadataMB", chorewheel::round_significant(uint32_t(1500 * block >> 20), 2)},
        {"TotalSize", int64_t(block * st.f_blocks >> 20)},
        {"dataExtents", 1200},
        {"catalogExtents", 1300},
        {"allocationExtents", 57},
        {"attributeExtents", 1000},
        {"PercentFreeExtents", 11},
        {"PercentFreeCatalog", 22},
        {"PercentFreeAttributes", 44},
    };
    // Apart from FilesClass, which is rounded to two digits (12345 to 12000, 995 to 1000), buckets
    // are exact sums of neighbouring values. The second ExtentsSize bucket is 5013 + 5014 = 10027;
    // the last ExtentsCount bucket adds values 5 to 41, 37 * 4000 + 851 = 148851.
    const std::pair<const char*, std::vector<int64_t>> buckets[] = {
        {"FilesClass", {12000, 150, 7, 1000, 0, 65}},
        {"ExtentsCount", {4000, 4001, 4002, 4003, 4004, 148851}},
        {"NameSize", {16001, 16005, 16009, 16013, 16017, 329230}},
        {"XattrSize", {9000, 9001, 9002, 9003, 9004, 9005, 9006, 9007, 306833}},
        {"SymLinkSize", {48006, 12004, 12005, 12006, 420840}},
        {"Valence", {7000, 7001, 7002, 7003, 7004, 7005, 7006, 7007, 7008, 231825}},
        {"ExtentsSize", {65078, 10027, 15048, 15057, 40196, 65455}},
        {"FileSize",
         {6000, 6001, 6002, 12007, 6005, 6006, 6007, 6008, 6009, 6010, 6011, 6012, 18042, 12033,
          144708}},
        {"FreeExtentSize",
         {10000, 10001, 10002, 10003, 10004, 10005, 10006, 20015, 20019, 10011, 20025, 20029, 10016,
          20035, 230690}},
    };
    for (const auto& histogram : buckets)
        for (size_t k = 0; k < histogram.second.size(); ++k)
            expected[histogram.first + std::to_string(k + 1)] = histogram.second[k];

    Figures figures = sent();
    // Free space moves with whatever else writes to the disk.
    ASSERT_TRUE(figures.count("TotalFreeSize"));
    EXPECT_NEAR(double(figures["TotalFreeSize"]), double(block * st.f_bfree >> 20), 512.0);
    // Taken out once checked with a tolerance, so that the maps can be compared whole; a figure
    // too many fails the test just as a missing one does.
    figures.erase("TotalFreeSize");
    EXPECT_EQ(figures, expected);
    EXPECT_EQ(occurrences(programLog(), "Started"), 1);
}

TEST_F(ChorewheelProcessTest, ALockStateOfZeroAtTheStartSendsOnlyTheVolumeFigures) {
    startWithDefinition();
    writeStatistics(fullStatistics());
    setState(chorewheel::kLockStateNotification, 0);
    ASSERT_EQ(fireAndWaitForExit(), 0);
    // The statistics fixture is complete, so only the lock state can account for the figures that
    // are absent.
    EXPECT_EQ(namesOf(sent()), volumeKeys());
}

TEST_F(ChorewheelProcessTest, AFailingSelectorAddsNothingAndTheNextIsStillAsked) {
    startWithDefinition();
    Dictionary fixture = fullStatistics();
    // Selector 2 supplies the four extents figures and selector 9 the XattrSize buckets, so those
    // go. The figures of selectors 3, 4, 12 and 10 have to survive the failures.
    fixture["2"] = Dictionary{{"Error", int64_t(EIO)}};
    fixture.erase("11"); // an unknown selector fails too
    fixture["9"] = Dictionary{{"Error", int64_t(EBUSY)}};
    writeStatistics(fixture);
    setState(chorewheel::kLockStateNotification, 1);
    ASSERT_EQ(fireAndWaitForExit(), 0);

    Figures figures = sent();
    for (const char* gone : {"dataExtents", "FilesClass1", "XattrSize1", "XattrSize9"})
        EXPECT_FALSE(figures.count(gone)) << gone;
    for (const char* kept :
         {"PercentFreeExtents", "ExtentsCount6", "SymLinkSize1", "FreeExtentSize15"})
        EXPECT_TRUE(figures.count(kept)) << kept;
}

// The lock state turns 0 while the file system blocks in the fourth selector: the call is
// broken, no later selector is asked, what came before is sent; a second 0 changes nothing.
TEST_F(ChorewheelProcessTest, ALockStateOfZeroDuringTheRunInterruptsTheSelectorInProgress) {
    startWithDefinition();
    Dictionary fixture = fullStatistics();
    // Selector 11 is asked before 4: the FilesClass figures are expected below, while
    // ExtentsCount, which selector 4 feeds, is not.
    fixture["4"] = Dictionary{{"Block", true}};
    writeStatistics(fixture);
    setState(chorewheel::kLockStateNotification, 1);
    auto control = device_.control();
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->fire(kChoreWheelActivity).ok());
    pid_t pid = 0;
    // The state may change only once the program is really blocked. Sooner, the run could stop
    // between two selectors, or before the first, and no call would be interrupted.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        pid = device_.servicePid(kChorewheelServiceLabel);
        return pid > 0 && waitsInPause(pid);
    }));

    setState(chorewheel::kLockStateNotification, 0);
    setState(chorewheel::kLockStateNotification, 0);
    // An interrupted run still ends normally, with status 0, after sending what it had gathered.
    ASSERT_EQ(waitForExit(1), 0);

    std::set<std::string> expected = volumeKeys();
    for (const char* name :
         {"dataExtents", "catalogExtents", "allocationExtents", "attributeExtents",
          "PercentFreeExtents", "PercentFreeCatalog", "PercentFreeAttributes"})
        expected.insert(name);
    for (int k = 1; k <= 6; ++k)
        expected.insert("FilesClass" + std::to_string(k));
    EXPECT_EQ(namesOf(sent()), expected);
    // Two zeros were posted, but one signal is logged: the second must not interrupt again.
    EXPECT_EQ(occurrences(programLog(), "SIGUSR1 received by TID("), 1) << programLog();
}

TEST_F(ChorewheelProcessTest, TheDeviceClassPicksTheWatchedState) {
    startWithDefinition();
    // Selector 3 alone is enough, since PercentFreeCatalog is the one figure used to tell whether
    // the run went past the volume figures.
    writeStatistics(Dictionary{{"3", values({1, 2, 3, 4})}});
    struct Case {
        const char* deviceClass;
        uint64_t lockState;
        uint64_t backgroundState;
        bool histograms;
    };
    // In each row the two states are opposites, so following the wrong one would flip the result.
    // The first two rows follow the lock state, the last two the background state.
    constexpr Case cases[] = {
        {"Watch", 1, 0, true},
        {"Watch", 0, 1, false},
        {"VelbinTV", 1, 0, false},
        {"VelbinTV", 0, 1, true},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deviceClass) + " lock " + std::to_string(c.lockState));
        ASSERT_TRUE(platform::devinfo::writeAnswers(device_.root(),
                                                    Dictionary{{"DeviceClass", c.deviceClass}})
                        .ok());
        setState(chorewheel::kLockStateNotification, c.lockState);
        setState(chorewheel::kBackgroundStateNotification, c.backgroundState);
        // Removes the figures of the case before; otherwise PercentFreeCatalog from the first row
        // would still be found in the second.
        fs::remove(device_.hostPath("/private/var/db/aggregatestats/scalars.plist"));
        // The device keeps running through all four cases, so its start count rises by one each
        // time and the expected total has to follow.
        ASSERT_EQ(fireAndWaitForExit(++runs), 0);
        EXPECT_EQ(sent().count("PercentFreeCatalog"), c.histograms ? 1u : 0u);
    }
}

// Started by hand, the program checks in and waits; the one run svcmgr then fires collects,
// and the program exits.
TEST_F(ChorewheelProcessTest, OnlyTheRunStateCollectsAndOneRunEndsTheProgram) {
    // Started without the service definition, so svcmgr has no program of its own to launch and
    // the one started by hand is the only one to answer.
    ASSERT_TRUE(device_.start().ok());
    writeStatistics(fullStatistics());
    setState(chorewheel::kLockStateNotification, 1);
    auto launch = device_.launch({chorewheel::ChorewheelBuiltProgramPath()});
    launch.stdoutPath = device_.scratch("chorewheel.out");
    auto program = testsupport::Process::start(launch);
    ASSERT_TRUE(program.ok());

    auto control = device_.control();
    ASSERT_TRUE(control);
    // Waits until svcmgr lists the activity, which shows that the program has checked in. No
    // definition was added, so before that svcmgr has nothing to fire.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto list = control->listActivities();
        if (!list)
            return false;
        for (const Value& a : *list)
            if (a.isDictionary() &&
                platform::getOr<std::string>(a.asDictionary(), protocol::kActivityNameKey, "") ==
                    kChoreWheelActivity)
                return true;
        return false;
    }));
    EXPECT_TRUE((*program)->running()) << "the check-in state collects nothing";
    EXPECT_TRUE(sent().empty());

    ASSERT_TRUE(control->fire(kChoreWheelActivity).ok());
    EXPECT_EQ((*program)->wait(std::chrono::seconds(30)), 0);
    // The five volume figures, four extents and three percentages, then the nine histograms in the
    // order of the full run's table: 90 names in all.
    EXPECT_EQ(namesOf(sent()).size(), 5u + 4 + 3 + 6 + 6 + 6 + 9 + 5 + 10 + 6 + 15 + 15);
}

TEST(ChorewheelProcessRestoreTest, TheRestoreInstallsTheDefinition) {
    testsupport::Device device;
    const std::string root = device.scratch("restored");
    auto restore = device.run(testsupport::builtProgram("tools/watch/watch"), {"restore", root});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    auto installed = platform::readPropertyListFile(root + protocol::kDefinitionsDevicePath + "/" +
                                                    kChorewheelServiceLabel + ".plist");
    ASSERT_TRUE(installed.ok());
    // Compares the whole definition, so the restored program path has to be the built one as well.
    EXPECT_EQ(*installed, Value(chorewheel::ChorewheelServiceDefinition(
                              chorewheel::ChorewheelBuiltProgramPath())));
    EXPECT_FALSE(installed->find("Services")) << "it serves no name";
}

// svcmgr's control socket takes no connection from another user, so only the system can
// start the root program's run; whatever the umask svcmgr was started with.
TEST_F(ChorewheelProcessTest, AnotherUserCannotFireTheActivity) {
    // Lets svcmgr create its files with no permission bits masked off, so the refusal below cannot
    // come from a strict umask inherited from the test. The old value is put back as soon as the
    // device is up.
    const mode_t umaskBefore = ::umask(0);
    startWithDefinition();
    ::umask(umaskBefore);
    // Opens the way to the device's folders and to the tool for the other user. Without this and
    // the copy below, the launch could fail on a path and the test would pass without reaching the
    // socket.
    ASSERT_TRUE(device_.letOtherUsersThrough());
    const std::string tubectl =
        device_.reachableCopy(testsupport::builtProgram("tools/tubectl/tubectl"));
    ASSERT_FALSE(tubectl.empty());
    auto launch = device_.launch({tubectl, "fire", kChoreWheelActivity});
    launch.stdoutPath = device_.scratch("attacker.out");
    launch.uid = 65534;
    auto attacker = testsupport::Process::start(launch);
    ASSERT_TRUE(attacker.ok());
    auto status = (*attacker)->wait(std::chrono::seconds(30));
    // No status means that the tool was still waiting after 30 seconds, which does not count as a
    // refusal.
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0) << fileText(device_.scratch("attacker.out"));
    // The tool's failure alone would not prove that nothing ran, so the start count is checked as
    // well; an absent count reads as 0.
    EXPECT_EQ(platform::getOr<int64_t>(device_.service(kChorewheelServiceLabel),
                                       protocol::kListStartCountKey, 0),
              0);
}

} // namespace
