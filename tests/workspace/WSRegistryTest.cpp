// The registry's look-ups by companion and by plug-in follow every change of its records.
#include "workspace/WSRegistry.h"

#include "platform/dispatch/Queue.h"
#include "platform/workspace/RNKeys.h"
#include "tests/support/TempDir.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using workspaced::WSRegistry;
namespace rec = platform::workspace::record;

// The smallest record that reaches both indexes: one companion and one plug-in. The bundle
// identifier is stored in the record as well as passed as the registration key, because idOf()
// reads it from the record.
Dictionary app(const std::string& id, const std::string& companion, const std::string& plugin) {
    return Dictionary{
        {rec::bundleIdentifier, id},
        {rec::companionApplicationIdentifier, companion},
        {rec::addonkitPlugins, Array{Value(Dictionary{{rec::bundleIdentifier, plugin}})}}};
}

// No record gives "(none)" and a record without an identifier gives an empty string, so a failed
// look-up cannot be mistaken for a malformed record.
std::string idOf(const std::optional<Dictionary>& record) {
    return record ? platform::getOr<std::string>(*record, rec::bundleIdentifier, "") : "(none)";
}

class WSRegistryTest : public ::testing::Test {
protected:
    // Runs `body` on the registry's queue, as every caller does.
    template <class Body> void onQueue(Body body) {
        // sync() returns after the body has run, so bodies may capture the test's locals by
        // reference. A failed ASSERT inside leaves only the body; the test continues after this
        // call.
        queue_->sync([&] { body(registry_); });
    }

    testsupport::TempDir dir_{"workspace-registry"};
    // Members are initialised in the order they are declared, so the directory and the queue must
    // stay above the registry, whose initialiser uses both.
    std::shared_ptr<platform::dispatch::Queue> queue_ =
        platform::dispatch::Queue::serial("test.registry");
    WSRegistry registry_{queue_, dir_.path() + "/Registry.plist"};
};

TEST_F(WSRegistryTest, CompanionAndPlugInLookUpsFollowEveryChange) {
    onQueue([](WSRegistry& r) {
        r.load();
        ASSERT_TRUE(r.registerApplication("w.one", app("w.one", "p.one", "x.one")));
        EXPECT_EQ(idOf(r.recordForCompanion("p.one")), "w.one");
        EXPECT_EQ(idOf(r.plugInRecord("x.one").first), "w.one");
        EXPECT_EQ(idOf(r.plugInRecord("x.one").second), "x.one");

        // An update moves the app to another companion and plug-in.
        ASSERT_TRUE(r.registerApplication("w.one", app("w.one", "p.other", "x.other")));
        // Registering under an existing identifier replaces the record, so the keys of the old one
        // must go as well. If the index only added entries, p.one would still lead to w.one.
        EXPECT_EQ(idOf(r.recordForCompanion("p.one")), "(none)");
        EXPECT_EQ(idOf(r.recordForCompanion("p.other")), "w.one");
        EXPECT_EQ(idOf(r.plugInRecord("x.one").first), "(none)");
        EXPECT_EQ(idOf(r.plugInRecord("x.other").first), "w.one");

        // Two apps naming the same companion: the first in the store's order answers.
        ASSERT_TRUE(r.registerApplication("w.b", app("w.b", "p.shared", "x.b")));
        // w.a is registered after w.b on purpose: it answers all the same, so the order of
        // registration does not decide.
        ASSERT_TRUE(r.registerApplication("w.a", app("w.a", "p.shared", "x.a")));
        EXPECT_EQ(idOf(r.recordForCompanion("p.shared")), "w.a");

        ASSERT_TRUE(r.unregisterApplication("w.a"));
        // Removing the app that answered must bring the other one forward. An index that kept a
        // single app per companion and erased the key here would answer "(none)" although w.b
        // still names p.shared.
        EXPECT_EQ(idOf(r.recordForCompanion("p.shared")), "w.b");
        ASSERT_TRUE(r.unregisterApplication("w.one"));
        EXPECT_EQ(idOf(r.recordForCompanion("p.other")), "(none)");
        EXPECT_EQ(idOf(r.plugInRecord("x.other").first), "(none)");
    });
}

TEST_F(WSRegistryTest, LookUpsSeeTheStoreLoadedFromDisk) {
    onQueue([](WSRegistry& r) {
        r.load();
        // No explicit save follows, so the registration itself must have written the store for the
        // second registry to find it.
        ASSERT_TRUE(r.registerApplication("w.one", app("w.one", "p.one", "x.one")));
    });
    // Constructing a registry does not read its file: look-ups stay empty until load(), as the
    // first expectation below checks.
    WSRegistry again(queue_, dir_.path() + "/Registry.plist");
    queue_->sync([&] {
        EXPECT_EQ(idOf(again.recordForCompanion("p.one")), "(none)") << "nothing loaded yet";
        again.load();
        EXPECT_EQ(idOf(again.recordForCompanion("p.one")), "w.one");
        EXPECT_EQ(idOf(again.plugInRecord("x.one").first), "w.one");
    });
}

// A running executable's path finds the plug-in whose folder holds it, through the index, as
// the folders stand on disk (resolved), and follows every change.
TEST_F(WSRegistryTest, APathFindsThePlugInWhoseFolderHoldsIt) {
    const std::string root = dir_.path() + "/Foo.app";
    // Bar and the plug-in nested in it exist on disk, but Gone.appex is never created, so its
    // folder has to be matched without being found there.
    std::filesystem::create_directories(root + "/PlugIns/Bar.appex/PlugIns/Inner.appex");
    // One plug-in below is registered through this link while its executable is looked up by the
    // real path; they meet only if the link is resolved.
    std::filesystem::create_symlink(root, dir_.path() + "/Link.app");
    auto plugIn = [](const std::string& id, const std::string& path) {
        return Value(Dictionary{{rec::bundleIdentifier, id}, {rec::bundleURL, path}});
    };
    // Each plug-in's folder is spelled differently from the paths looked up: x.bar ends in a
    // slash, x.inner goes through the link, and x.gone contains a "/./" step.
    Dictionary foo{{rec::bundleIdentifier, "w.foo"},
                   {rec::bundleURL, root},
                   {rec::addonkitPlugins,
                    Array{plugIn("x.bar", root + "/PlugIns/Bar.appex/"),
                          plugIn("x.inner", dir_.path() + "/Link.app/PlugIns/Bar.appex/PlugIns/Inner.appex"),
                          plugIn("x.gone", root + "/PlugIns/./Gone.appex")}}};
    // The innermost folder wins: Inner's executable lies inside Bar.appex too, yet gives x.inner.
    // Names match as whole path components, so Bar.appex2 and Bar.appe miss although they share
    // leading characters with Bar.appex. A file in the app but outside its plug-ins, the bare
    // root, an empty path and a relative path find nothing. The overlong path is the first case
    // with extra slashes, so its length is what rules it out.
    const struct {
        std::string path;
        std::string plugIn;
    } cases[] = {
        {root + "/PlugIns/Bar.appex/Bar", "x.bar"},
        {root + "/PlugIns/Bar.appex/Contents/MacOS/Bar", "x.bar"},
        {root + "/PlugIns/Bar.appex/PlugIns/Inner.appex/Inner", "x.inner"},
        {root + "/PlugIns/Gone.appex/Gone", "x.gone"},
        {root + "/PlugIns/Bar.appex2/Bar", "(none)"},
        {root + "/PlugIns/Bar.appe", "(none)"},
        {root + "/Foo", "(none)"},
        {"/", "(none)"},
        {"", "(none)"},
        {"Bar.appex/Bar", "(none)"},
        // Longer than any path: refused before any walk.
        {root + "/PlugIns/Bar.appex" + std::string(PATH_MAX, '/') + "Bar", "(none)"},
    };
    onQueue([&](WSRegistry& r) {
        r.load();
        ASSERT_TRUE(r.registerApplication("w.foo", foo));
        for (const auto& c : cases) {
            auto [app, found] = r.plugInRecordHolding(c.path);
            EXPECT_EQ(idOf(found), c.plugIn) << c.path;
            // The pair is filled or empty as a whole: a path outside the plug-ins must not return
            // the app alone, even when the app's folder holds it.
            EXPECT_EQ(idOf(app), found ? "w.foo" : "(none)") << c.path;
        }
        ASSERT_TRUE(r.unregisterApplication("w.foo"));
        // Unregistering the app has to take its plug-ins' folders out of the path index too.
        EXPECT_EQ(idOf(r.plugInRecordHolding(root + "/PlugIns/Bar.appex/Bar").second), "(none)");
    });
}

// A look-up answered "unchanged since" a stamp sends no record: the stamp must move whenever
// what a look-up answers may have.
TEST_F(WSRegistryTest, TheChangeStampMovesWithEveryRecordChangeLoadAndRebuild) {
    // A stamp is added after each step that must move it; steps that must not are compared with
    // the last one instead.
    std::vector<std::string> stamps;
    onQueue([&](WSRegistry& r) {
        r.load();
        stamps.push_back(r.changeStamp());
        EXPECT_EQ(r.changeStamp(), stamps.back()) << "asked again, unchanged";
        ASSERT_TRUE(r.registerApplication("w.one", app("w.one", "p.one", "x.one")));
        stamps.push_back(r.changeStamp());
        // The same dictionary is registered again, this time as a placeholder, and the stamp must
        // still move.
        ASSERT_TRUE(r.registerPlaceholder("w.one", app("w.one", "p.one", "x.one")));
        stamps.push_back(r.changeStamp());
        // Progress is no part of a record.
        ASSERT_TRUE(r.progress("w.one", 1));
        ASSERT_TRUE(r.setProgress("w.one", Dictionary{{"completedUnitCount", int64_t(5)}}));
        EXPECT_EQ(r.changeStamp(), stamps.back());
        ASSERT_TRUE(r.unregisterPlaceholder("w.one"));
        stamps.push_back(r.changeStamp());
        // Neither the rebuild nor the load after it registers or removes anything, but each
        // replaces what look-ups are answered from, so each needs a new stamp.
        r.rebuild();
        stamps.push_back(r.changeStamp());
        r.load();
        stamps.push_back(r.changeStamp());
    });
    // Another launch on the same store, at the same sequence number.
    WSRegistry again(queue_, dir_.path() + "/Registry.plist");
    queue_->sync([&] {
        again.load();
        // This registry reads the store the first one wrote, so a stamp made from the stored
        // contents alone would repeat an earlier one.
        stamps.push_back(again.changeStamp());
    });
    // All pairs are compared, not just neighbours: 7 stamps make 21 pairs. If a stamp came back
    // later, a caller still holding the old one would be told nothing had changed.
    for (size_t i = 0; i < stamps.size(); ++i)
        for (size_t j = i + 1; j < stamps.size(); ++j)
            EXPECT_NE(stamps[i], stamps[j]) << i << " and " << j;
}

} // namespace

TEST(WSRegistryBundleTypesTest, EachTypeSelectsItsOwnRecords) {
    testsupport::TempDir dir("workspace-types");
    auto queue = platform::dispatch::Queue::serial("test.registry.types");
    WSRegistry registry(queue, dir.path() + "/Registry.plist");
    // The explicit bundle type is what sets this record apart; app() writes none, and its record
    // must still count as an installed application.
    Dictionary vpn{{rec::bundleIdentifier, "w.vpn"},
                   {rec::bundleType, platform::workspace::RNVPNPluginBundleType}};
    struct Case {
        int64_t type;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {platform::workspace::kRNBundleTypeInstalledApplications, {"w.app"}},
        {platform::workspace::kRNBundleTypePlugIns, {"x.app"}},
        {platform::workspace::kRNBundleTypeVPNPlugins, {"w.vpn"}},
    };
    queue->sync([&] {
        registry.load();
        ASSERT_TRUE(registry.registerApplication("w.app", app("w.app", "p.app", "x.app")));
        ASSERT_TRUE(registry.registerApplication("w.vpn", vpn));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.type);
            std::vector<std::string> ids;
            // x.app was never registered by itself; it comes out as a record of its own from the
            // plug-in list inside w.app.
            for (const Value& record : registry.records(c.type))
                ids.push_back(idOf(record.asDictionary()));
            // Comparing whole vectors also rejects extras: w.vpn went through registerApplication
            // like w.app, yet must not appear among the installed applications.
            EXPECT_EQ(ids, c.ids);
        }
    });
}
