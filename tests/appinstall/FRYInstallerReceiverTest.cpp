// The transfer receiver over fakes of the socket and the registry, with the real streaming
// extractor writing into a device root of its own and a manual clock for the watchdog.
#include "appinstall/FRYInstallerReceiver.h"

#include "appinstall/FRYUtilities.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/extractor/FQExtractor.h"
#include "platform/foundation/DevicePath.h"
#include "platform/nearfield/PowerAssertion.h"
#include "tests/appinstall/FRYReceiverFakes.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/platform/extractor/ArchiveBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace nf = platform::nearfield;
using appinstall::FRYInstallerReceiver;
using fryfakes::FakeSocket;
using fryfakes::FakeWorkspace;
using platform::Data;
using platform::Dictionary;
using platform::Value;

// Drives the transfer receiver with messages handed over on its own queue, then checks the replies
// on a fake socket, the receiver's state, the staging folder and the held power assertions. A good
// run is a T 1 hello answered by T 2, raw archive frames answered by T 3, then T 4, which starts
// the install and brings T 5 progress and a T 6 result. The state is 0 when idle, 1 while frames
// arrive and 2 while waiting for the install message. The environment's functions read the
// fixture's fields, so tests steer the receiver by changing those.
constexpr const char* kApp = "com.example.watchapp";

// The defaults form a hello the receiver accepts: 1 << 20 declares 1048576 bytes, well under the
// space the fixture offers. Tests erase or overwrite single keys to get the refused variants.
Dictionary hello(const std::string& id = kApp, uint64_t size = 1 << 20) {
    return {{"T", 1}, {"SZ", size}, {"WI", id}, {"P", false}, {"UI", true}};
}
// Holds T and ER alone. Whole dictionaries are compared, so replies with further keys, such as RCF
// or ME, are spelled out where they are expected.
Dictionary reply(int t, int64_t er) {
    return {{"T", uint64_t(t)}, {"ER", er}};
}

// File i holds 997 + 13 * i bytes, from 997 for file0 to 1504 for file39. None of these is a
// multiple of 512, so each file's data is followed by tar's block padding, and frame borders fall
// at varied places within entries.
Data appArchive(int files = 40) {
    ArchiveBuilder b(ArchiveBuilder::Format::Tar);
    b.add(ArchiveBuilder::dir("Payload/")).add(ArchiveBuilder::dir("Payload/Example.app/"));
    for (int i = 0; i < files; ++i)
        b.add(ArchiveBuilder::file("Payload/Example.app/file" + std::to_string(i),
                                   std::string(997 + i * 13, char('a' + i % 26))));
    return b.build();
}

// Rounds the step up, so the last piece may be shorter and there may be fewer pieces than asked
// for: 10 bytes in 4 pieces gives steps of 3, thus 3, 3, 3 and 1, while 5 bytes in 4 gives 2, 2
// and 1. The number of pieces must not be zero; empty input gives no pieces.
std::vector<Data> split(const Data& bytes, size_t pieces) {
    std::vector<Data> out;
    const size_t step = (bytes.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < bytes.size(); at += step)
        out.emplace_back(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + step));
    return out;
}

// Every file under the directory: its relative path and content.
std::map<std::string, std::string> tree(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::ifstream in(e.path());
        std::stringstream s;
        if (e.is_regular_file())
            s << in.rdbuf();
        // Directories get a marker instead of content, so an empty or missing folder also counts
        // when two trees are compared.
        out[fs::relative(e.path(), dir)] = e.is_regular_file() ? s.str() : "<dir>";
    }
    return out;
}

// Gives each test its own device root, manual clock and fakes. The receiver is not created in
// SetUp: a test first adjusts the fields it needs and then calls start(). Everything that touches
// the receiver's state goes through its queue, by feed() or onQueue().
class FRYInstallerReceiverTest : public ::testing::Test {
public:
    void SetUp() override {
        // Comes before any receiver exists, because starting one already acts on the staging
        // folder below this root.
        platform::setDeviceRoot(root_.path());
        // Timeouts elapse only when a test advances this clock, so 300 seconds of silence cost no
        // real time.
        clock_ = platform::Clock::installManual();
        nf::resetPowerAssertionsForTesting();
        env_.makeSocket = [this](auto, auto) { return socket_; };
        // Records the cap and the delegate of each extractor asked for, then returns the stalled
        // fake if a test has set one and otherwise the platform's real extractor. The choice is
        // made per call, so a test can go from stalled to real between two transfers.
        env_.makeExtractor =
            [this](const std::string& path, uint64_t cap,
                   auto delegate) -> std::shared_ptr<appinstall::FRYTransferExtractor> {
            caps_.push_back(cap);
            delegates_.push_back(delegate);
            if (stalled_)
                return stalled_;
            return appinstall::FRYInstallerEnvironment::platformEnvironment().makeExtractor(
                path, cap, delegate);
        };
        env_.workspace = workspace_;
        // Keeps the options for a later check and answers with the field's present value; an empty
        // optional stands for a check that gave no answer.
        env_.checkCapabilities = [this](const Value&, const Dictionary& options) {
            capabilityOptions_ = options;
            return capabilities_;
        };
        env_.installProfile = [this](const Data& bytes) -> std::optional<uint32_t> {
            profiles_.push_back(bytes);
            return 0;
        };
        env_.profileErrorString = [](uint32_t) { return std::string("failed"); };
        env_.cacheable = [this] { return cacheable_; };
        env_.cacheableSpace = [this] { return space_; };
        env_.setAppValueWithContainer = [this](const std::string& key, const Value& value,
                                               const std::string& domain,
                                               const std::string& container) {
            prefs_.push_back({key, value, domain, container});
        };
        env_.appSynchronizeWithContainer = [this](const std::string&, const std::string&) {
            ++synchronized_;
            return true;
        };
    }
    void TearDown() override {
        // Work still queued may call the environment's functions, which capture this fixture; it
        // is run out before the members go away.
        if (receiver_)
            receiver_->queue()->sync([] {});
        nf::resetPowerAssertionsForTesting();
    }

    // Calling it again replaces the receiver with a fresh one over the same fakes. Written replies
    // stay in the socket until a test clears them.
    void start() {
        receiver_ = FRYInstallerReceiver::initWithEnvironment(env_);
        receiver_->beginReceiving();
    }
    // Returns once the message has been handled, so replies the receiver writes while handling it
    // can be checked at once. Those that depend on the install's worker need waitFor() or
    // waitUntil().
    void feed(const Value& message) {
        receiver_->queue()->sync([&] { receiver_->receivedDictionaryOrData(message); });
    }
    // A transfer whose extractor never answers its first data frame, with the clock moved
    // past the bound the receiver waits for it.
    void stallPastTheExtractorsBound() {
        // Set before the hello, since the extractor factory looks at this field when it is called.
        stalled_ = std::make_shared<fryfakes::StalledExtractor>();
        start();
        feed(hello());
        // Posted without waiting, because the receiver blocks its queue while it waits for the
        // extractor. A feed() here would hold up the very thread that has to move the clock.
        receiver_->queue()->async([r = receiver_] {
            r->receivedDictionaryOrData(Value(Data{1, 2, 3}));
        });
        // The clock may move only once the receiver is waiting on it; advanced earlier, the 300
        // seconds would be over before its wait began.
        clock_->waitForTimedWaiters(1);
        clock_->advance(std::chrono::seconds(300));
    }
    // Callers name T explicitly, as it can't be deduced from a lambda passed for a std::function.
    // T must be default constructible and assignable.
    template <class T> T onQueue(const std::function<T()>& f) {
        T out{};
        receiver_->queue()->sync([&] { out = f(); });
        return out;
    }
    int32_t state() {
        return onQueue<int32_t>([&] { return receiver_->state(); });
    }
    // Gives an empty string when nothing is staged. Tests that need the folder's name after the
    // transfer has ended fetch it beforehand.
    std::string staging() {
        return onQueue<std::string>([&] { return receiver_->stagingPath().value_or(""); });
    }
    std::string stagingRoot() const { return appinstall::FRYStagingDirectoryURL().path(); }
    // A root that doesn't exist counts as empty, because the receiver removes the whole folder
    // when it starts.
    bool stagingRootEmpty() const {
        std::error_code ec;
        return !fs::exists(stagingRoot(), ec) || fs::is_empty(stagingRoot(), ec);
    }
    // Hello and the archive: the receiver waits for the install.
    void transfer(const Data& archive, size_t frames = 20) {
        feed(hello());
        for (const auto& piece : split(archive, frames))
            feed(piece);
    }

    testsupport::TempDir root_{"fry-receiver"};
    std::unique_ptr<platform::ManualClock> clock_;
    appinstall::FRYInstallerEnvironment env_;
    std::shared_ptr<FakeSocket> socket_ = std::make_shared<FakeSocket>();
    std::shared_ptr<FakeWorkspace> workspace_ = std::make_shared<FakeWorkspace>();
    std::shared_ptr<fryfakes::StalledExtractor> stalled_;
    std::optional<Dictionary> capabilities_ = Dictionary{{"CapabilitiesMatch", true}};
    Dictionary capabilityOptions_;
    bool cacheable_ = true;
    // 64 << 20 is 67108864 bytes, enough for the default hello's 1048576.
    uint64_t space_ = 64 << 20;
    std::vector<uint64_t> caps_;
    // Weak, so that recording a delegate doesn't keep it alive; a test that calls one late has to
    // lock it first.
    std::vector<std::weak_ptr<platform::extractor::FQExtractorDelegate>> delegates_;
    std::vector<Data> profiles_;
    struct Pref {
        std::string key;
        Value value;
        std::string domain, container;
    };
    std::vector<Pref> prefs_;
    int synchronized_ = 0;
    // Declared last and therefore destroyed first, while the clock, the fakes and the temporary
    // directory its environment uses still exist.
    std::shared_ptr<FRYInstallerReceiver> receiver_;
};

TEST_F(FRYInstallerReceiverTest, AStreamedAppIsExtractedInstalledAndReported) {
    // Two plugins and two group containers make the choice visible: the one preference write
    // checked below goes to group.a at /g/a, from the com.velbin.dialkit plugin, although another
    // plugin and group.b are listed first.
    workspace_->app = std::make_shared<platform::workspace::RNApplicationProxy>(Dictionary{
        {"bundleIdentifier", kApp},
        {"applicationType", "User"},
        {"addonkitPlugins",
         platform::Array{Dictionary{{"protocol", "com.velbin.other"}},
                         Dictionary{{"protocol", "com.velbin.dialkit"},
                                    {"groupContainerURLs",
                                     Dictionary{{"group.b", "/g/b"}, {"group.a", "/g/a"}}}}}}});
    std::vector<std::string> seenPaths;
    workspace_->install = [&](const std::string& path, const Dictionary&, platform::Error*,
                              const auto& block) {
        seenPaths.push_back(path);
        for (int percent : {10, 55, 100})
            block({{"PercentComplete", percent}});
        return true;
    };
    start();
    feed(hello());
    EXPECT_EQ(socket_->written(), (std::vector<Dictionary>{reply(2, 0)}));
    const std::string dir = staging();
    EXPECT_EQ(fs::path(dir).parent_path(), fs::path(stagingRoot()));
    // rfind with position 0 tests for a prefix. With the size check after it, the folder name must
    // be the identifier, an underscore and exactly six more characters.
    EXPECT_EQ(fs::path(dir).filename().string().rfind("com.example.watchapp_", 0), 0u);
    EXPECT_EQ(fs::path(dir).filename().string().size(),
              std::string("com.example.watchapp_XXXXXX").size());
    EXPECT_TRUE(onQueue<bool>(
        [&] { return receiver_->holdsTransaction() && receiver_->holdsPowerAssertion(); }));
    // The assertion's name ends in the app's identifier, and exactly one is held from the accepted
    // hello until the attempt ends.
    auto held = nf::heldPowerAssertions();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].name, "com.velbin.wareferryd.install.com.example.watchapp");

    for (const auto& piece : split(appArchive(), 20))
        feed(piece);
    EXPECT_EQ(socket_->written().back(), reply(3, 0));
    EXPECT_EQ(state(), 2);
    // The app's progress counts in 1000 units, and its phase is finished as soon as the last frame
    // is extracted, before the install message arrives.
    EXPECT_EQ(workspace_->progress->get("totalUnitCount"), 1000);
    EXPECT_EQ(workspace_->progress->get("installState"), 5);
    EXPECT_TRUE(workspace_->progress->phaseFinished);
    EXPECT_TRUE(fs::exists(dir + "/Payload/Example.app/file39"));
    // The cap is the space the check found, not the phone's claim.
    EXPECT_EQ(caps_, (std::vector<uint64_t>{space_}));

    // Drops the replies to the hello and the archive, so the indexes below count from the install
    // message.
    socket_->clear();
    const Data profile{1, 2, 3};
    // Both extra parts must be applied: the checks below expect the bytes 1, 2, 3 handed to
    // installProfile once, and k written with the value v and synchronized once.
    feed(Dictionary{{"T", 4}, {"SE", Dictionary{{"k", "v"}}}, {"PD", Dictionary{{"p1", profile}}}});
    auto written = socket_->waitFor(4);
    ASSERT_EQ(written.size(), 4u);
    // The installer's percentages go out as fractions: 10 becomes 0.1, 55 becomes 0.55 and 100
    // becomes 1.0, with the result only after the last of them.
    EXPECT_EQ(written[0], (Dictionary{{"T", uint64_t(5)}, {"PG", 0.1}}));
    EXPECT_EQ(written[1], (Dictionary{{"T", uint64_t(5)}, {"PG", 0.55}}));
    EXPECT_EQ(written[2], (Dictionary{{"T", uint64_t(5)}, {"PG", 1.0}}));
    EXPECT_EQ(written[3], reply(6, 0));
    EXPECT_EQ(seenPaths, std::vector<std::string>{dir});
    EXPECT_EQ(profiles_, std::vector<Data>{profile});
    ASSERT_EQ(prefs_.size(), 1u);
    EXPECT_EQ(prefs_[0].key, "k");
    EXPECT_EQ(prefs_[0].value, Value("v"));
    EXPECT_EQ(prefs_[0].domain, "group.a");
    EXPECT_EQ(prefs_[0].container, "/g/a");
    EXPECT_EQ(synchronized_, 1);
    // The T 6 reply can be visible before the receiver has finished cleaning up, so the state is
    // polled first and the folder and the assertion are checked after it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return state() == 0; }));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(nf::heldPowerAssertions().empty());
    EXPECT_FALSE(
        onQueue<bool>([&] { return receiver_->holdsTransaction() || receiver_->watchdogArmed(); }));
    // An installed app leaves its placeholder alone.
    EXPECT_TRUE(workspace_->uninstallCalls().empty());
}

TEST_F(FRYInstallerReceiverTest, TheInstallOptionsCarryTheHelloFlags) {
    Dictionary seen;
    workspace_->install = [&](const std::string&, const Dictionary& options, platform::Error*,
                              const auto&) {
        seen = options;
        return true;
    };
    start();
    Dictionary h = hello();
    h["P"] = true;
    h.erase("UI");
    feed(h);
    for (const auto& piece : split(appArchive(2), 3))
        feed(piece);
    feed(Dictionary{{"T", 4}});
    // The third reply, after T 2 and T 3, also means that the install function has returned, so
    // the options it stored can be read here.
    EXPECT_EQ(socket_->waitFor(3).back(), reply(6, 0));
    // The folder handed over, by what the registry can check after moving it.
    EXPECT_TRUE(seen.erase("StagedItemIdentity"));
    // P set to true becomes the package type Placeholder, and the missing UI becomes
    // IsUserInitiated false. The whole dictionary is compared, so an unexpected further option
    // fails too.
    EXPECT_EQ(seen, (Dictionary{{"PackageType", "Placeholder"},
                                {"InstallType", uint64_t(2)},
                                {"BQBundleIdentifier", kApp},
                                {"AllowInstallLocalProvisioned", true},
                                {"IsUserInitiated", false}}));
}

// Each case starts idle, sends its messages, and expects exactly these replies.
struct EdgeCase {
    const char* name;
    // Gets the fixture so that it can change what the fakes answer; null where the defaults will
    // do.
    std::function<void(FRYInstallerReceiverTest&)> setUp;
    std::vector<Value> messages;
    std::vector<Dictionary> replies;
};

// One receiver serves all the cases in turn, so each case also shows that the one before it left
// nothing that disturbs the next attempt.
TEST_F(FRYInstallerReceiverTest, EveryEdgeEndsIdleWithTheRightReplyAndNothingStaged) {
    const Dictionary mismatched{{"gps", true}};
    auto without = [](std::initializer_list<const char*> keys) {
        Dictionary h = hello();
        for (const char* k : keys)
            h.erase(k);
        return h;
    };
    auto with = [](const char* key, Value v) {
        Dictionary h = hello();
        h[key] = std::move(v);
        return h;
    };
    // A staging name adds an underscore and six characters to WI: 248 + 7 = 255 is accepted, 249 +
    // 7 = 256 is refused. A T of 257 acts as a hello because only its low byte counts, 257 - 256 =
    // 1. T 0, T 10 and values that are neither dictionary nor data get no reply, whereas a missing
    // or non-numeric T gets T 9 with ER 15.
    const std::vector<EdgeCase> cases = {
        {"no SZ and P, then a good hello",
         nullptr,
         {without({"SZ", "P"}), hello()},
         {reply(2, 15), reply(2, 0)}},
        {"no WI", nullptr, {without({"WI"})}, {reply(2, 15)}},
        {"WI climbing out", nullptr, {with("WI", "../../x")}, {reply(2, 15)}},
        {"WI with a separator", nullptr, {with("WI", "a/b")}, {reply(2, 15)}},
        {"WI a dot", nullptr, {with("WI", ".")}, {reply(2, 15)}},
        {"WI empty", nullptr, {with("WI", "")}, {reply(2, 15)}},
        {"WI with NUL", nullptr, {with("WI", std::string("a\0b", 3))}, {reply(2, 15)}},
        {"WI of 248 bytes, a staging name of 255",
         nullptr,
         {with("WI", std::string(248, 'a'))},
         {reply(2, 0)}},
        {"WI of 249 bytes", nullptr, {with("WI", std::string(249, 'a'))}, {reply(2, 15)}},
        {"WI over 255 bytes", nullptr, {with("WI", std::string(256, 'a'))}, {reply(2, 15)}},
        {"SZ of the wrong type", nullptr, {with("SZ", "big")}, {reply(2, 15)}},
        {"capabilities mismatched",
         [&](auto& t) {
             // The mismatched capabilities must come back to the phone unchanged, under RCF in the
             // reply.
             t.capabilities_ =
                 Dictionary{{"CapabilitiesMatch", false}, {"MismatchedCapabilities", mismatched}};
         },
         {with("RC", platform::Array{"gps"})},
         {Dictionary{{"T", uint64_t(2)}, {"ER", int64_t(29)}, {"RCF", mismatched}}}},
        {"capabilities mismatched without WI",
         [&](auto& t) {
             // Two things are wrong with this hello, and the reply is 15 rather than 29: the
             // missing WI takes precedence over the capability result.
             t.capabilities_ = Dictionary{{"CapabilitiesMatch", false}};
         },
         {[&] {
             Dictionary h = with("RC", platform::Array{"gps"});
             h.erase("WI");
             return Value(h);
         }()},
         {reply(2, 15)}},
        {"deny list",
         [](auto& t) {
             t.capabilities_ = Dictionary{{"CapabilitiesMatch", false}, {"AppBlacklisted", true}};
         },
         {with("RC", platform::Array{"gps"})},
         {reply(2, 31)}},
        {"capability check without answer",
         [](auto& t) { t.capabilities_.reset(); },
         {with("RC", platform::Array{"gps"})},
         {reply(2, 30)}},
        {"no space answer", [](auto& t) { t.cacheable_ = false; }, {hello()}, {reply(2, 13)}},
        {"too little space", [](auto& t) { t.space_ = 1000; }, {hello(kApp, 1001)}, {reply(2, 12)}},
        {"hello while receiving", nullptr, {hello(), hello()}, {reply(2, 0), reply(9, 14)}},
        {"data while idle", nullptr, {Data{1, 2, 3}}, {reply(9, 14)}},
        {"install while receiving",
         nullptr,
         {hello(), Dictionary{{"T", 4}}},
         {reply(2, 0), reply(9, 14)}},
        {"type 8", nullptr, {hello(), Dictionary{{"T", 8}}}, {reply(2, 0)}},
        {"type 0 and 10", nullptr, {Dictionary{{"T", 0}}, Dictionary{{"T", 10}}}, {}},
        {"no type", nullptr, {hello(), Dictionary{{"SZ", 1}}}, {reply(2, 0), reply(9, 15)}},
        {"a type that is no number", nullptr, {Dictionary{{"T", "1"}}}, {reply(9, 15)}},
        {"type 257 reads as a hello", nullptr, {with("T", 257)}, {reply(2, 0)}},
        {"reset from the phone", nullptr, {hello(), Dictionary{{"T", 9}}}, {reply(2, 0)}},
        {"cancel while receiving",
         nullptr,
         {hello(), Dictionary{{"T", 7}}},
         {reply(2, 0), reply(8, 6)}},
        {"neither dictionary nor data", nullptr, {Value("text"), Value(int64_t(3))}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case's setup changes these fields, and the next case would inherit them if they were
        // not put back.
        capabilities_ = Dictionary{{"CapabilitiesMatch", true}};
        cacheable_ = true;
        space_ = 64 << 20;
        socket_->clear();
        if (c.setUp)
            c.setUp(*this);
        if (!receiver_)
            start();
        for (const auto& m : c.messages)
            feed(m);
        // Whatever the last message left, the phone then ends the attempt.
        EXPECT_EQ(socket_->written(), c.replies);
        // Sent after the replies were compared, and to cases that are already idle as well, so T 9
        // must also be harmless in state 0.
        feed(Dictionary{{"T", 9}});
        EXPECT_EQ(state(), 0);
        EXPECT_TRUE(stagingRootEmpty());
        EXPECT_TRUE(nf::heldPowerAssertions().empty());
        EXPECT_FALSE(onQueue<bool>(
            [&] { return receiver_->holdsTransaction() || receiver_->watchdogArmed(); }));
    }
}

TEST_F(FRYInstallerReceiverTest, ARefusedHelloHoldsNothingAndSaysWhy) {
    installhelpertest::ZELogCapture log;
    space_ = 1000;
    start();
    // 5000 bytes are declared and 1000 are available, so the refusal must leave neither the
    // transaction nor the assertion nor a staging folder behind.
    feed(hello(kApp, 5000));
    EXPECT_EQ(socket_->written(), std::vector<Dictionary>{reply(2, 12)});
    EXPECT_TRUE(log.has("Need 5000 bytes to install com.example.watchapp but only have 1000"));
    EXPECT_TRUE(nf::heldPowerAssertions().empty());
    EXPECT_FALSE(onQueue<bool>([&] { return receiver_->holdsTransaction(); }));
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(stagingRootEmpty());
    // The capability check got the identifier it is about.
    capabilities_ = Dictionary{{"CapabilitiesMatch", true}};
    space_ = 64 << 20;
    // P comes as the number 0 instead of false here, and the hello still reaches the capability
    // check, whose options hold the identifier and nothing else.
    feed(Dictionary{{"T", 1}, {"SZ", 1}, {"WI", kApp}, {"P", 0}, {"RC", platform::Array{"x"}}});
    EXPECT_EQ(capabilityOptions_, (Dictionary{{"BQBundleIdentifier", kApp}}));
}

TEST_F(FRYInstallerReceiverTest, OneFrameAndTwoHundredFramesExtractTheSameTree) {
    start();
    const Data archive = appArchive();
    std::map<std::string, std::string> trees[2];
    size_t frames[] = {1, 200};
    for (int i = 0; i < 2; ++i) {
        socket_->clear();
        transfer(archive, frames[i]);
        EXPECT_EQ(socket_->written().back(), reply(3, 0));
        // Read before the reset that follows, which removes the staging folder.
        trees[i] = tree(staging());
        feed(Dictionary{{"T", 9}});
    }
    // 40 files plus the folders Payload and Payload/Example.app make 42 entries. The count keeps
    // two equally incomplete trees from passing as equal.
    EXPECT_EQ(trees[0].size(), 42u);
    EXPECT_EQ(trees[0], trees[1]);
}

TEST_F(FRYInstallerReceiverTest, TheWatchdogRestartsWithEachFrameAndEndsASilentPhone) {
    start();
    const auto pieces = split(appArchive(), 3);
    feed(hello());
    // Feeds all but the last of the three pieces, each 299 seconds after the message before it.
    // With the gap after the loop, 897 seconds pass in total, so state 1 can hold only if each
    // frame starts the 300 seconds anew.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        clock_->advance(std::chrono::seconds(299));
        feed(pieces[i]);
    }
    clock_->advance(std::chrono::seconds(299));
    EXPECT_EQ(state(), 1);
    feed(pieces.back());
    ASSERT_EQ(state(), 2);
    // Fetched while still staged, since the receiver no longer has a path once the watchdog has
    // ended the transfer.
    const std::string dir = staging();
    // The watchdog also covers state 2: the archive is complete, but no install message arrives
    // within 300 seconds of the last frame.
    clock_->advance(std::chrono::seconds(300));
    EXPECT_TRUE(testsupport::waitUntil([&] { return state() == 0; }));
    EXPECT_EQ(socket_->resets(), 1);
    EXPECT_FALSE(fs::exists(dir));
    // A non-placeholder transfer that ended early removes the placeholder it left.
    auto uninstalls = workspace_->uninstallCalls();
    ASSERT_EQ(uninstalls.size(), 1u);
    EXPECT_EQ(uninstalls[0].options, (Dictionary{{"UninstallPlaceholdersOnly", true}}));
}

// The detached install goes on reading what was staged; the staging goes once it has ended.
TEST_F(FRYInstallerReceiverTest, CancelDuringTheInstallDetachesIt) {
    // The install's worker and the test meet through these: inside tells the test that the install
    // is running, and release lets the install go on. This puts the cancel in the middle of the
    // install every time.
    std::mutex m;
    std::condition_variable cv;
    bool release = false, inside = false, stagedAfterTheCancel = false;
    workspace_->app = std::make_shared<platform::workspace::RNApplicationProxy>(
        Dictionary{{"applicationType", "User"}});
    workspace_->install = [&](const std::string& path, const Dictionary&, platform::Error*,
                              const auto& block) {
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        std::error_code ec;
        // is_empty returns false on an error too, so a folder already gone would look filled
        // without the check of ec. It stands second because ec is set by the call to its left.
        stagedAfterTheCancel = !fs::is_empty(path, ec) && !ec;
        block({{"PercentComplete", 50}});
        return true;
    };
    start();
    transfer(appArchive());
    socket_->clear();
    feed(Dictionary{{"T", 4}, {"SE", Dictionary{{"k", "v"}}}});
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside; }));
    }
    // Taken before the cancel, so the test can go on watching this operation after the receiver
    // has become idle.
    auto operation = onQueue<std::shared_ptr<appinstall::FRYInstallerReceiverInstallOperation>>(
        [&] { return receiver_->currentInstallOperation(); });
    feed(Dictionary{{"T", 7}});
    // The cancel is answered while the install is still blocked, so the reply can't depend on the
    // install's end.
    EXPECT_EQ(socket_->written(), std::vector<Dictionary>{reply(8, 6)});
    {
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    }
    // The install function uses locals of this test by reference, so the test waits for the
    // operation to drop its callbacks before it makes the last checks.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !onQueue<bool>([&] { return operation->hasCallbacks(); }); }));
    // Still the one reply: neither the 50 percent reported after the cancel nor the install's
    // success is sent to the phone, and the settings that came with T 4 are not written.
    EXPECT_EQ(socket_->written(), std::vector<Dictionary>{reply(8, 6)});
    EXPECT_TRUE(prefs_.empty());
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(stagedAfterTheCancel);
    EXPECT_TRUE(stagingRootEmpty());
}

TEST_F(FRYInstallerReceiverTest, ARefusedAppIsReportedOnceWithTheInstallersError) {
    // Reports the failure twice, first through the block with details and then by returning false
    // with an error, and puts a progress report between the two.
    workspace_->install = [&](const std::string&, const Dictionary&, platform::Error* error,
                              const auto& block) {
        block({{"PercentComplete", 10}});
        block({{"Error", "ApplicationVerificationFailed"},
               {"ErrorDetail", 13},
               {"ErrorDescription", "bad signature"}});
        block({{"PercentComplete", 20}});
        *error = platform::Error("Installer", 13);
        return false;
    };
    start();
    transfer(appArchive());
    socket_->clear();
    // A profile that is no data is skipped; the install goes on.
    feed(Dictionary{{"T", 4}, {"PD", Dictionary{{"p1", "text"}}}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return state() == 0; }));
    EXPECT_TRUE(profiles_.empty());
    auto written = socket_->written();
    ASSERT_EQ(written.size(), 3u);
    // ER is 17 here as for a failure without details; the installer's own error name, detail and
    // description travel beside it in ME, MEX and MED.
    EXPECT_EQ(written[1], (Dictionary{{"T", uint64_t(6)},
                                      {"ER", int64_t(17)},
                                      {"ME", "ApplicationVerificationFailed"},
                                      {"MEX", 13},
                                      {"MED", "bad signature"}}));
    // Progress after the error is still passed on, 20 as 0.2, but the false return adds no second
    // T 6: three replies in all.
    EXPECT_EQ(written[2], (Dictionary{{"T", uint64_t(5)}, {"PG", 0.2}}));
    EXPECT_TRUE(stagingRootEmpty());
}

TEST_F(FRYInstallerReceiverTest, AnInstallThatFailsUnreportedSaysSeventeen) {
    workspace_->install = [&](const std::string&, const Dictionary&, platform::Error* error,
                              const auto&) {
        *error = platform::Error("Installer", 1);
        return false;
    };
    start();
    transfer(appArchive());
    socket_->clear();
    feed(Dictionary{{"T", 4}});
    // The exact comparison also shows that no ME, MEX or MED is added when the install fails
    // without having reported an error to the block.
    EXPECT_EQ(socket_->waitFor(1), std::vector<Dictionary>{reply(6, 17)});
    EXPECT_TRUE(testsupport::waitUntil([&] { return state() == 0; }));
}

TEST_F(FRYInstallerReceiverTest, HostileArchivesEndInTransferDoneNineAndLeaveNothing) {
    const std::string outside = root_.file("outside");
    // Begins as an empty file entry and becomes a device node by having its type and device number
    // replaced.
    ArchiveBuilder::Entry device = ArchiveBuilder::file("Payload/dev", "");
    device.type = 020000;
    device.rdev = makedev(1, 3);
    struct Case {
        const char* name;
        std::vector<ArchiveBuilder::Entry> entries;
    } cases[] = {
        {"climbing out", {ArchiveBuilder::file("../x", "escaped")}},
        {"absolute path", {ArchiveBuilder::file(outside + "/abs", "escaped")}},
        {"symlink then a file through it",
         {ArchiveBuilder::symlink("Payload/link", outside),
          ArchiveBuilder::file("Payload/link/through", "escaped")}},
        {"device node", {device}},
        {"more bytes than the space",
         {ArchiveBuilder::file("Payload/big", std::string(8192, 'b'))}},
    };
    space_ = 4096;
    start();
    // Must exist before the cases run: the symlink needs a real target for a write through it to
    // land in, and is_empty throws on a missing path.
    fs::create_directories(outside);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBuilder b(ArchiveBuilder::Format::Tar);
        for (const auto& e : c.entries)
            b.add(e);
        socket_->clear();
        feed(hello(kApp, 100));
        // Stops feeding once the transfer has ended, because a data frame in state 0 is answered
        // with T 9 and ER 14, which would spoil the exact comparison below.
        for (const auto& piece : split(b.build(), 4))
            if (state() == 1)
                feed(piece);
        EXPECT_EQ(socket_->written(), (std::vector<Dictionary>{reply(2, 0), reply(3, 9)}));
        EXPECT_EQ(state(), 0);
        EXPECT_TRUE(stagingRootEmpty());
        EXPECT_TRUE(fs::is_empty(outside));
        // Looks one level above the staging root; the root itself is covered by the emptiness
        // check before.
        EXPECT_FALSE(fs::exists(fs::path(stagingRoot()).parent_path() / "x"));
    }
}

// What the extractor never restores does not cost the app its install: it is staged without.
// tar and bsdtar fill the archive's last record (10240 bytes) with zeros after the end
// blocks; that padding may come in frames of its own once the archive is complete.
TEST_F(FRYInstallerReceiverTest, RecordPaddingAfterTheEndBlocksIsAccepted) {
    const Data archive = appArchive();
    Data padded = archive;
    // Goes to the next multiple of 10240 and adds a whole record if the size is one already, so
    // the padding is never empty: 25600 / 10240 is 2, giving 3 * 10240 = 30720 and 5120 zeros.
    padded.resize((archive.size() / 10240 + 1) * 10240, 0);
    const Data padding(padded.begin() + long(archive.size()), padded.end());
    struct Case {
        const char* name;
        std::vector<Data> frames;
    };
    std::vector<Data> ownFrames = split(archive, 7);
    for (const auto& piece : split(padding, 3))
        ownFrames.push_back(piece);
    const Case cases[] = {
        {"padding in the last frame", split(padded, 7)},
        {"padding in frames of its own", ownFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // Declares the padded size, since the zeros count towards the bytes the hello allows.
        feed(hello(kApp, padded.size()));
        for (const auto& frame : c.frames)
            feed(frame);
        // T 3 appears once in both cases: frames holding only padding bring neither another reply
        // nor an error.
        EXPECT_EQ(socket_->written(), (std::vector<Dictionary>{reply(2, 0), reply(3, 0)}));
        EXPECT_EQ(state(), 2);
        feed(Dictionary{{"T", 4}});
        EXPECT_EQ(socket_->waitFor(3).back(), reply(6, 0));
        // The next round replaces the receiver and clears the socket, so this one has to be
        // finished first.
        EXPECT_TRUE(testsupport::waitUntil([&] { return state() == 0; }));
        socket_->clear();
    }
}

// The space was checked for the size the hello declared: an archive longer than that, or
// more than padding after it, ends the transfer and leaves nothing staged or installed.
TEST_F(FRYInstallerReceiverTest, NoMoreBytesThanTheHelloDeclaredAreTaken) {
    const Data archive = appArchive();
    int installs = 0;
    workspace_->install = [&](const std::string&, const Dictionary&, platform::Error*,
                              const auto&) {
        ++installs;
        return true;
    };
    struct Case {
        const char* name;
        uint64_t declared;
        std::vector<Data> frames;
        std::vector<Dictionary> replies;
    };
    // One byte short: the first frame leaves 99 of the declared bytes, and the second brings 100.
    // Zeros past the declared size: the archive fits exactly and gets its T 3, then 512 more bytes
    // exceed it. Other bytes: the declared size has room for the 512, but they are ones rather
    // than zeros. After a completed archive the refusal is therefore T 9 with ER 14, and before
    // that it is T 3 with ER 9.
    const Case cases[] = {
        {"a hello that claims 1 byte", 1, {archive}, {reply(2, 0), reply(3, 9)}},
        {"one byte short, in the last frame",
         archive.size() - 1,
         {Data(archive.begin(), archive.end() - 100), Data(archive.end() - 100, archive.end())},
         {reply(2, 0), reply(3, 9)}},
        {"zeros past the declared size",
         archive.size(),
         {archive, Data(512, 0)},
         {reply(2, 0), reply(3, 0), reply(9, 14)}},
        {"other bytes after the archive",
         archive.size() + 512,
         {archive, Data(512, 1)},
         {reply(2, 0), reply(3, 0), reply(9, 14)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        feed(hello(kApp, c.declared));
        for (const auto& frame : c.frames)
            feed(frame);
        EXPECT_EQ(socket_->written(), c.replies);
        EXPECT_EQ(state(), 0);
        EXPECT_TRUE(stagingRootEmpty());
        socket_->clear();
    }
    // No case sends T 4, so a count above zero would mean that a transfer had started an install
    // by itself.
    EXPECT_EQ(installs, 0);
}

TEST_F(FRYInstallerReceiverTest, SetIdBitsAndReservedAttributesAreStagedWithout) {
    ArchiveBuilder::Entry setUid = ArchiveBuilder::file("Payload/Example.app/tool", "x", 04755);
    ArchiveBuilder::Entry setGid = ArchiveBuilder::dir("Payload/Example.app/Shared/");
    // The mode adds the set-gid bit to 0755, as 04755 above adds the set-uid bit.
    setGid.perm = 02755;
    ArchiveBuilder::Entry reserved = ArchiveBuilder::file("Payload/Example.app/Info.plist", "x");
    reserved.xattrName = "com.velbin.stowd.placeholder";
    reserved.xattrValue = "1";
    struct Case {
        const char* name;
        ArchiveBuilder::Entry entry;
        const char* logged;
    } cases[] = {
        {"set-uid file", setUid, "Dropping the set-id bits of entry Payload/Example.app/tool"},
        {"set-gid folder", setGid, "Dropping the set-id bits of entry Payload/Example.app/Shared/"},
        {"reserved attribute", reserved,
         "Dropping the reserved attribute com.velbin.stowd.placeholder of entry "
         "Payload/Example.app/Info.plist"},
    };
    // One capture spans all the cases; each expected message names its own entry, so a line from
    // an earlier case can't satisfy a later one.
    installhelpertest::ZELogCapture log;
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBuilder b(ArchiveBuilder::Format::Tar);
        b.add(ArchiveBuilder::dir("Payload/"))
            .add(ArchiveBuilder::dir("Payload/Example.app/"))
            .add(c.entry);
        socket_->clear();
        feed(hello());
        for (const auto& piece : split(b.build(), 4))
            feed(piece);
        EXPECT_EQ(socket_->written(), (std::vector<Dictionary>{reply(2, 0), reply(3, 0)}));
        ASSERT_EQ(state(), 2);
        std::string path = staging() + "/" + c.entry.path;
        // Folder entries end in a slash, which is removed so that lstat looks at the entry itself.
        if (path.back() == '/')
            path.pop_back();
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID), 0u);
        // With a size of 0, listxattr returns the length of the attribute list: 0 means there are
        // none, and -1 is accepted as well, for file systems without attribute support.
        EXPECT_LE(::listxattr(path.c_str(), nullptr, 0), 0);
        EXPECT_TRUE(log.has(c.logged));
        feed(Dictionary{{"T", 9}});
    }
}

TEST_F(FRYInstallerReceiverTest, AStalledExtractorIsAnErrorWithinTheBound) {
    stallPastTheExtractorsBound();
    EXPECT_EQ(socket_->waitFor(2), (std::vector<Dictionary>{reply(2, 0), reply(3, 9)}));
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(stagingRootEmpty());
    // Its late completion changes nothing.
    for (auto& completion : stalled_->takeSupplies())
        completion(std::nullopt, true);
    // The fake extractor is still in place, so only the hello is sent: its reply and state 1 show
    // that the receiver accepts a new transfer.
    feed(hello());
    EXPECT_EQ(socket_->written().back(), reply(2, 0));
    EXPECT_EQ(state(), 1);
}

// The extractor given up on at the bound still runs on its own thread and reports progress
// while the next app streams in: none of it may reach the next app, or read the receiver.
TEST_F(FRYInstallerReceiverTest, AnAbandonedExtractorsLateProgressLeavesTheNextAppAlone) {
    const std::string second = "com.example.second";
    auto firstProgress = std::make_shared<fryfakes::FakeProgress>();
    auto secondProgress = std::make_shared<fryfakes::FakeProgress>();
    // Each app has a progress object of its own, so a report that reaches the wrong transfer can
    // be told from the right one.
    workspace_->progressByApp = {{kApp, firstProgress}, {second, secondProgress}};
    stallPastTheExtractorsBound();
    ASSERT_EQ(socket_->waitFor(2), (std::vector<Dictionary>{reply(2, 0), reply(3, 9)}));
    ASSERT_EQ(delegates_.size(), 1u);
    // Index 0 belongs to the abandoned extractor; the hellos below add their own delegates behind
    // it.
    auto late = delegates_[0];
    // From here the factory returns the real extractor, so the second app is really unpacked.
    stalled_.reset();

    std::atomic<bool> stop{false};
    std::thread abandoned([&] {
        // Reports without pause, rising by 0.001 to about 0.9 and then starting over, so that
        // calls fall into each phase of the second app's transfer. The weak pointer is locked anew
        // each time, and nothing is called once the delegate is gone.
        for (double f = 0.001; !stop; f = f < 0.9 ? f + 0.001 : 0.001)
            if (auto d = late.lock())
                d->setExtractionProgress(f);
    });
    socket_->clear();
    feed(hello(second));
    for (const auto& piece : split(appArchive(), 20))
        feed(piece);
    // A reset and a new hello follow while the thread is still reporting, so late calls also meet
    // the end of one transfer and the start of another.
    feed(Dictionary{{"T", 9}});
    feed(hello(second));
    stop = true;
    abandoned.join();
    // One more late report, now with no other thread running, so the checks below read counts that
    // nothing is changing.
    if (auto d = late.lock())
        d->setExtractionProgress(0.5);

    EXPECT_EQ(socket_->written(), (std::vector<Dictionary>{reply(2, 0), reply(3, 0), reply(2, 0)}));
    EXPECT_EQ(secondProgress->get("installState"), 5);
    EXPECT_EQ(secondProgress->get("completedUnitCount"), 1000);
    EXPECT_EQ(firstProgress->get("completedUnitCount"), -1);
}

TEST_F(FRYInstallerReceiverTest, ASocketClosedByTheManagerResetsQuietly) {
    installhelpertest::ZELogCapture log;
    start();
    feed(hello());
    receiver_->queue()->sync(
        [&] { receiver_->socketDidCloseWithError(platform::Error("FRYErrorDomain", 4)); });
    EXPECT_EQ(state(), 0);
    // Checked before the second close, which does log this text into the same capture.
    EXPECT_FALSE(log.has("Socket closed with error"));
    // The first close ended the transfer, so a new one is begun for the close with code 3 to
    // interrupt.
    feed(hello());
    receiver_->queue()->sync(
        [&] { receiver_->socketDidCloseWithError(platform::Error("FRYErrorDomain", 3)); });
    EXPECT_TRUE(log.has("Socket closed with error", 3));
    EXPECT_TRUE(stagingRootEmpty());
}

TEST_F(FRYInstallerReceiverTest, StartRemovesAStagingRootLeftByAnEarlierRun) {
    // Laid down before the receiver exists, with a folder inside, so the removal has to be
    // recursive.
    fs::create_directories(stagingRoot() + "/com.example.old_abcdef/Payload");
    start();
    // The root itself goes, not just its content; a later hello creates it again along with its
    // own staging folder.
    EXPECT_FALSE(fs::exists(stagingRoot()));
}

} // namespace
