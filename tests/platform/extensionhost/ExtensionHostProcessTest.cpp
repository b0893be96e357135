/*
 * Runs real processes out of plug-in bundles to check that GJManager turns a pid into the
 * plug-in's registry details and that GJHost finds plug-ins by attribute. SetUp installs two
 * bundles in one application on the test device, each with its own copy of a waiting program, and
 * registers a record for both. The registry object is shared with the managers and hosts under
 * test, so a set() in a test shows in their next answer. discover() turns the callback interface
 * into a blocking call.
 */
#include "platform/dispatch/Queue.h"
#include "platform/extensionhost/GJHost.h"
#include "platform/extensionhost/GJManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

namespace eh = platform::extensionhost;
namespace fs = std::filesystem;
using platform::Dictionary;

// The application registry's plug-in records, as a test sets them.
class EditableRegistry : public eh::GJPlugInRegistry {
public:
    // Returns a copy made under the lock, so a caller on another thread can go on using its list
    // while set() replaces the records.
    std::vector<eh::GJPlugInRecord> plugIns() const override {
        std::lock_guard lock(mutex_);
        return records_;
    }
    void set(std::vector<eh::GJPlugInRecord> records) {
        std::lock_guard lock(mutex_);
        records_ = std::move(records);
    }

private:
    mutable std::mutex mutex_;
    std::vector<eh::GJPlugInRecord> records_;
};

class ExtensionHostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same host paths are used to install the files and to fill the records, so a started
        // program's location agrees with its registry entry.
        app_ = device_.hostPath("/Applications/Foo.app");
        bar_ = app_ + "/PlugIns/Bar.appex";
        baz_ = app_ + "/PlugIns/Baz.appex";
        install(bar_, "Bar");
        install(baz_, "Baz");
        registry_->set({barRecord(), bazRecord()});
    }

    // The executable's file name and the BQBundleExecutable value both come from name: "Bar" gives
    // PlugIns/Bar.appex/Bar, the path the test later starts.
    void install(const std::string& bundle, const std::string& name) {
        fs::create_directories(bundle);
        ASSERT_TRUE(platform::writePropertyListFile(bundle + "/Info.plist",
                                                    Dictionary{{"BQBundleExecutable", name}},
                                                    platform::PropertyListFormat::Xml, 0644)
                        .ok());
        fs::copy_file(testsupport::builtProgram("tests/platform/termination/termination_waiter"),
                      bundle + "/" + name);
    }

    // Differs from bazRecord() in its extension point and in carrying DQAppBundleIdentifier, so a
    // search can match one without the other.
    eh::GJPlugInRecord barRecord() const {
        return {"com.velbin.test.Foo.Bar", bar_, "com.velbin.test.Foo", app_,
                Dictionary{{"JXExtensionPointName", "com.velbin.dialkit"},
                           {"DQAppBundleIdentifier", "com.velbin.test.Foo.watchkitapp"}}};
    }
    eh::GJPlugInRecord bazRecord() const {
        return {"com.velbin.test.Foo.Baz", baz_, "com.velbin.test.Foo", app_,
                Dictionary{{"JXExtensionPointName", "com.velbin.share"}}};
    }

    // Returns null after recording a failure, so callers must assert on the result before asking
    // for its pid.
    std::unique_ptr<testsupport::Process> start(const std::string& executable) {
        auto started = testsupport::Process::start(device_.launch({executable}));
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }

    struct Discovery {
        std::vector<std::string> identifiers;
        // Holds an entry only for plug-ins that have the attribute, so it can be shorter than
        // identifiers.
        std::vector<std::string> dialkitApps;
        bool onCallerThread = true;
        bool failed = false;
    };
    Discovery discover(const Dictionary& attributes, uint32_t flags = 0) {
        // A promise can be moved but not copied; sharing it lets the callback be copied and keeps
        // it alive until the reply.
        auto done = std::make_shared<std::promise<Discovery>>();
        auto future = done->get_future();
        const auto caller = std::this_thread::get_id();
        // The host is a temporary that is gone after this statement, possibly before the reply, so
        // the callback captures only the promise and the caller's thread id.
        eh::GJHost(registry_).discoverPlugInsForAttributes(
            attributes, flags, [done, caller](const std::vector<std::shared_ptr<eh::GJPlugIn>>& plugIns, const platform::Error* error) {
                Discovery d;
                d.onCallerThread = std::this_thread::get_id() == caller;
                d.failed = error != nullptr;
                for (const auto& plugIn : plugIns) {
                    d.identifiers.push_back(plugIn->bundleIdentifier());
                    auto app = plugIn->attributes().find("DQAppBundleIdentifier");
                    if (app != plugIn->attributes().end())
                        d.dialkitApps.push_back(app->second.asString());
                }
                // Comes last because it releases the waiting caller, which then reads the finished
                // copy.
                done->set_value(d);
            });
        return future.get();
    }

    testsupport::Device device_;
    std::shared_ptr<EditableRegistry> registry_ = std::make_shared<EditableRegistry>();
    std::string app_, bar_, baz_;
};

TEST_F(ExtensionHostProcessTest, ARunningPlugInProcessGivesTheFourKeys) {
    auto bar = start(bar_ + "/Bar");
    ASSERT_TRUE(bar);
    eh::GJManager manager(registry_);
    auto info = manager.informationForPlugInWithPid(bar->pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (Dictionary{{eh::GJManagerContainingIdentifierKey, "com.velbin.test.Foo"},
                                 {eh::GJManagerContainingPathKey, app_},
                                 {eh::GJManagerPlugInBundleIdentifierKey, "com.velbin.test.Foo.Bar"},
                                 {eh::GJManagerPlugInPathKey, bar_}}));

    // Not a plug-in, no process: no information.
    auto other = start(testsupport::builtProgram("tests/platform/termination/termination_waiter"));
    // This is the same program started from outside the bundles, so only its location can make the
    // answer differ.
    ASSERT_TRUE(other);
    EXPECT_FALSE(manager.informationForPlugInWithPid(other->pid()));
    EXPECT_FALSE(manager.informationForPlugInWithPid(0));

    // Nothing is cached: a plug-in taken out of the registry is gone at the next call.
    registry_->set({bazRecord()});
    // Bar's process is still running here; only the changed registry can explain the empty answer.
    EXPECT_FALSE(manager.informationForPlugInWithPid(bar->pid()));
}

TEST_F(ExtensionHostProcessTest, DiscoveryListsOnlyMatchingPlugInsOnAnotherQueue) {
    Discovery dialkit = discover(Dictionary{{"JXExtensionPointName", "com.velbin.dialkit"}});
    EXPECT_FALSE(dialkit.failed);
    EXPECT_FALSE(dialkit.onCallerThread);
    EXPECT_EQ(dialkit.identifiers, std::vector<std::string>{"com.velbin.test.Foo.Bar"});
    EXPECT_EQ(dialkit.dialkitApps, std::vector<std::string>{"com.velbin.test.Foo.watchkitapp"});

    // An extension point nobody declares gives an empty list.
    EXPECT_TRUE(discover(Dictionary{{"JXExtensionPointName", "com.velbin.none"}}).identifiers.empty());

    eh::GJPlugInRecord second = bazRecord();
    // With Bar's attributes Baz matches too, and the two are expected in registry order.
    second.attributes = barRecord().attributes;
    registry_->set({barRecord(), second});
    EXPECT_EQ(discover(Dictionary{{"JXExtensionPointName", "com.velbin.dialkit"}}).identifiers,
              (std::vector<std::string>{"com.velbin.test.Foo.Bar", "com.velbin.test.Foo.Baz"}));

    // A flags value of 1 must reach the callback as an error; the callback still runs, so
    // discover() returns.
    EXPECT_TRUE(discover(Dictionary{}, 1).failed);
}

} // namespace
