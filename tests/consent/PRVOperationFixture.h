#pragma once

// A dispatcher over a temporary database, a registry the test fills, recorded terminations,
// and a caller whose manager and policy-override entitlements the test sets. The caller is
// this test process; its extension information names it a plug-in of com.a, whose bundle is a
// directory of the fixture.
#include "consent/PRVAccessRows.h"
#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVRequestDispatcher.h"
#include "platform/extensionhost/GJManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/LogSink.h"
#include "platform/tube/ProcessImages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform {
// Replies print as their descriptions in failures.
inline void PrintTo(const Dictionary& d, std::ostream* os) { *os << Value(d).description(); }
} // namespace platform

namespace prvtest {

using platform::Dictionary;
using platform::Value;
using platform::tube::AuditToken;

class FakeRegistry : public grantd::PRVApplicationRegistry {
public:
    std::optional<grantd::PRVApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleId, bool) const override {
        std::lock_guard lock(mutex);
        if (!answering)
            return std::nullopt;
        auto it = apps.find(bundleId);
        if (it == apps.end())
            return std::nullopt;
        return it->second;
    }
    bool registryAnswers() const override { return answering; }
    // Unreachable: nothing is found, and the registry says it could not be asked.
    std::atomic<bool> answering = true;
    void set(const std::string& id, grantd::PRVApplicationProxy proxy) {
        std::lock_guard lock(mutex);
        apps[id] = std::move(proxy);
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, grantd::PRVApplicationProxy> apps;
};

inline void writeInfoPlist(const std::string& bundle, const Dictionary& info) {
    std::filesystem::create_directories(bundle);
    auto bytes = platform::writeXmlPropertyList(Value(info));
    std::ofstream(bundle + "/Info.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

class PRVOperationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex);
            logged.push_back(line.message);
        });
        appBundle = home.file("A.app");
        writeInfoPlist(appBundle, {{"BQBundleIdentifier", "com.a"}});
        registry->set("com.a", {"A", appBundle, true, {{"com.a.ext", "1"}}, std::nullopt});
    }
    void TearDown() override { platform::log::setTestSink({}); }

    Dictionary ask(const Dictionary& request) {
        Dictionary reply;
        dispatcher.handle_client_message(request, token, reply);
        return reply;
    }
    // The reply with each array in one order, for statements whose row order is SQLite's.
    static Dictionary sorted(Dictionary reply) {
        for (auto& [key, value] : reply) {
            if (!value.isArray())
                continue;
            platform::Array elements = value.asArray();
            std::sort(elements.begin(), elements.end(), [](const Value& a, const Value& b) {
                return a.description() < b.description();
            });
            value = Value(std::move(elements));
        }
        return reply;
    }
    bool loggedLine(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& line : logged)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    void exec(const std::string& sql) {
        ASSERT_EQ(db.db_eval(sql.c_str(), nullptr, nullptr, 0), 0) << sql;
    }
    int64_t count(const std::string& sql) {
        int64_t value = -1;
        db.db_eval(sql.c_str(), nullptr,
                   [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); }, 0);
        return value;
    }

    static AuditToken ownToken() {
        return AuditToken::forProcess(::getpid(), ::geteuid(), ::getegid(),
                                      platform::tube::ProcessImages::current().get());
    }

    std::optional<Dictionary> plugInOf(pid_t pid) const {
        namespace gj = platform::extensionhost;
        if (pid != ::getpid() || !callerIsExtension)
            return std::nullopt;
        return Dictionary{{gj::GJManagerContainingIdentifierKey, "com.a"},
                          {gj::GJManagerContainingPathKey, appBundle},
                          {gj::GJManagerPlugInBundleIdentifierKey, "com.a.ext"}};
    }

    grantd::PRVProcessControl control() {
        grantd::PRVProcessControl c;
        c.processIDForDisplayIdentifier = [](const std::string& id,
                                             const grantd::PRVApplicationRegistry&) {
            return id == "com.a" ? pid_t(100) : pid_t(0);
        };
        c.terminateWithReason = [this](pid_t pid, uint32_t, uint64_t, const char*, uint64_t) {
            std::lock_guard lock(mutex);
            terminated.push_back(pid);
            return 0;
        };
        c.removeExternalService = [](const char*, const char*,
                                     const std::shared_ptr<platform::dispatch::Queue>&,
                                     std::function<void(int)> done) { done(3); };
        return c;
    }

    testsupport::TempDir home{"grantd"};
    std::string appBundle;
    std::atomic<int> posts{0};
    grantd::PRVDatabase db{home.path() + "/Library/PRV",
                           platform::dispatch::Queue::serial("com.velbin.prv.db_queue"),
                           [this] { ++posts; }};
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    grantd::PRVAccessRows rows{db, registry, control()};
    Value manager;        // what the caller's signature holds for the manager entitlement
    Value policyOverride; // and for the policy-override one
    Dictionary entitlements; // and for any other
    bool callerIsExtension = true;
    grantd::PRVOperationContext context{
        db,
        rows,
        registry,
        grantd::PRVEntitlementGates([this](const AuditToken&, const std::string& key) {
            if (key == grantd::kPRVManagerEntitlement)
                return manager;
            if (auto it = entitlements.find(key); it != entitlements.end())
                return it->second;
            return key == grantd::kPRVPolicyOverrideEntitlement ? policyOverride : Value();
        }),
        {db, registry, [this](pid_t pid) { return plugInOf(pid); }},
        nullptr};
    grantd::PRVRequestDispatcher dispatcher{context};
    AuditToken token = ownToken();
    std::mutex mutex;
    std::vector<std::string> logged;
    std::vector<pid_t> terminated;
};

} // namespace prvtest
