#include "platform/svcmgr/daemon/ServiceDefinition.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace platform::svcmgr {
namespace {

Dictionary minimal() {
    return {{"Identifier", "com.velbin.test"}, {"Executable", "/usr/bin/true"}};
}

TEST(ServiceDefinitionTest, ReadsEveryKey) {
    Dictionary d = minimal();
    d["Arguments"] = Array{"--init", 7};
    d["User"] = 501;
    d["Services"] = Dictionary{{"com.velbin.a", true}, {"com.velbin.off", false}};
    d["UpcallPorts"] = Dictionary{{"com.velbin.a.upcall", true}, {"com.velbin.off", false}};
    d["StartOnRequest"] = false;
    d["ExitWhenIdle"] = false;
    d["RestartOnExit"] = true;
    d["StartWhenLoaded"] = true;
    d["Persona"] = true;
    d["Environment"] = Dictionary{{"A", "1"}, {"B", 2}};
    d["WakeEvents"] =
        Dictionary{{"com.velbin.notify.events",
                    Dictionary{{"unlock", Dictionary{{"Notification", "com.velbin.lock"}}}}}};
    d["Activities"] = Dictionary{{"com.velbin.test.gc", Dictionary{{"Interval", 86400}}}};
    auto def = ServiceDefinition::fromValue(Value(d), "test");
    ASSERT_TRUE(def.ok()) << def.error().description();
    EXPECT_EQ(def->label, "com.velbin.test");
    EXPECT_EQ(def->arguments, (std::vector<std::string>{"--init", "7"}));
    EXPECT_EQ(def->user, uid_t(501));
    EXPECT_EQ(def->services, std::vector<std::string>{"com.velbin.a"});
    EXPECT_EQ(def->upcallPorts, std::vector<std::string>{"com.velbin.a.upcall"});
    EXPECT_FALSE(def->onDemand || def->idleExit);
    EXPECT_TRUE(def->keepAlive && def->runAtLoad && def->persona);
    EXPECT_EQ(def->environment, (std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}}));
    ASSERT_EQ(def->launchEvents.size(), 1u);
    EXPECT_EQ(def->launchEvents[0].stream, "com.velbin.notify.events");
    EXPECT_EQ(def->launchEvents[0].name, "unlock");
    EXPECT_EQ(def->launchEvents[0].notification, "com.velbin.lock");
    EXPECT_EQ(def->activities, (std::map<std::string, Dictionary>{
                                   {"com.velbin.test.gc", Dictionary{{"Interval", 86400}}}}));
}

TEST(ServiceDefinitionTest, DefaultsToOnDemand) {
    auto def = ServiceDefinition::fromValue(Value(minimal()), "test");
    ASSERT_TRUE(def.ok());
    EXPECT_TRUE(def->onDemand && def->idleExit);
    EXPECT_FALSE(def->keepAlive || def->runAtLoad || def->persona || def->user);
}

TEST(ServiceDefinitionTest, RefusesWhatCannotBeUsed) {
    struct Case {
        const char* name;
        const char* key;
        Value value;
    };
    const Case cases[] = {
        {"no label", "Identifier", Value()},
        {"label climbs out", "Identifier", "../../etc"},
        {"label with a slash", "Identifier", "a/b"},
        {"relative program", "Executable", "bin/daemon"},
        {"program not a string", "Executable", 5},
        {"arguments not strings", "Arguments", Array{Dictionary{}}},
        {"negative user", "User", -1},
        {"user not a number", "User", "mobile"},
        {"service name with a slash", "Services", Dictionary{{"../x", true}}},
        {"services not a dictionary", "Services", Array{"a"}},
        {"upcall port name with a slash", "UpcallPorts", Dictionary{{"../x", true}}},
        {"upcall ports not a dictionary", "UpcallPorts", Array{"a"}},
        {"keep-alive not a boolean", "RestartOnExit", "yes"},
        {"environment name with =", "Environment", Dictionary{{"A=B", "1"}}},
        {"launch event without a notification", "WakeEvents",
         Dictionary{{"s", Dictionary{{"e", Dictionary{}}}}}},
        {"launch events not a dictionary", "WakeEvents", Array{}},
        {"activities not a dictionary", "Activities", Array{}},
        {"an activity without criteria", "Activities", Dictionary{{"gc", Dictionary{}}}},
        {"an activity's criteria not a dictionary", "Activities", Dictionary{{"gc", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary d = minimal();
        if (c.value.isNull())
            d.erase(c.key);
        else
            d[c.key] = c.value;
        EXPECT_FALSE(ServiceDefinition::fromValue(Value(d), "test").ok());
    }
}

// A boot task is started once, by the boot, and waited for: nothing else may start it.
TEST(ServiceDefinitionTest, BootTaskIsNeverStartedByAnythingElse) {
    Dictionary task = minimal();
    task["BootTask"] = true;
    auto def = ServiceDefinition::fromValue(Value(task), "test");
    ASSERT_TRUE(def.ok()) << def.error().description();
    EXPECT_TRUE(def->bootTask);
    EXPECT_FALSE(def->onDemand || def->keepAlive || def->runAtLoad);

    struct Case {
        const char* key;
        Value value;
    };
    const Case cases[] = {
        {"Services", Dictionary{{"com.velbin.a", true}}},
        {"RestartOnExit", true},
        {"StartWhenLoaded", true},
        {"WakeEvents", Dictionary{{"s", Dictionary{{"e", Dictionary{{"Notification", "n"}}}}}}},
        {"Activities", Dictionary{{"gc", Dictionary{{"Interval", 1}}}}},
        {"BootTask", "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Dictionary d = task;
        d[c.key] = c.value;
        EXPECT_FALSE(ServiceDefinition::fromValue(Value(d), "test").ok());
    }
}

TEST(ServiceDefinitionTest, DirectoryLoadSkipsBrokenFilesAndRepeatedNames) {
    testsupport::TempDir dir;
    auto write = [&](const std::string& file, Dictionary d) {
        ASSERT_TRUE(
            writePropertyListFile(dir.file(file), Value(d), PropertyListFormat::Binary).ok());
    };
    Dictionary a = minimal();
    a["Services"] = Dictionary{{"com.velbin.shared", true}};
    write("a.plist", a);
    write("b.plist", minimal()); // the same label again
    Dictionary c = minimal();
    c["Identifier"] = "com.velbin.other";
    c["Services"] = Dictionary{{"com.velbin.shared", true}}; // a taken service name
    write("c.plist", c);
    a["Identifier"] = "com.velbin.port";
    a["Services"] = Dictionary{};
    a["UpcallPorts"] = Dictionary{{"com.velbin.port", true}};
    write("a2.plist", a);
    a["Identifier"] = "com.velbin.port.again";
    write("a3.plist", a); // a taken upcall port
    Dictionary d = minimal();
    d["Identifier"] = "com.velbin.fine";
    write("d.plist", d);
    write("ignored.txt", minimal());
    ASSERT_TRUE(writeFileAtomically(dir.file("e.plist"), "not a property list").ok());

    std::vector<Error> problems;
    auto defs = loadServiceDefinitions({dir.path(), dir.file("missing")}, &problems);
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[0].label, "com.velbin.test");
    EXPECT_EQ(defs[1].label, "com.velbin.port");
    EXPECT_EQ(defs[2].label, "com.velbin.fine");
    EXPECT_EQ(problems.size(), 4u);
}

} // namespace
} // namespace platform::svcmgr
