/*
 * Keeps app records in memory and records what a watcher reports about them, so that a test can
 * change the registry and then read the resulting notes. A test puts or removes apps in
 * FakeRegistry, the code under test reads them back as proxies, and its calls on FakeSync end up
 * as lists of ids and counters. Each fake guards its state with its own mutex, since calls may
 * come from another thread than the test's.
 */
#pragma once

// A registry and a sync connection for the app-list watcher's tests.
#include "appinstall/FRYAppListSyncing.h"
#include "appinstall/FRYRunbookRegistry.h"
#include "platform/workspace/RNKeys.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace watchertest {

namespace ws = platform::workspace;
namespace rec = platform::workspace::record;
using appinstall::FRYProxyList;
using platform::Dictionary;
using platform::Uuid;
using platform::Value;

// The defaults describe an ordinary deletable user app, so a test names just the fields it cares
// about.
struct App {
    std::string id;
    uint64_t sequence = 1;
    bool user = true;
    bool dialkit = true;
    bool deletable = true;
    bool placeholder = false;
};

class FakeRegistry final : public appinstall::FRYRunbookRegistry {
public:
    void put(const App& app) {
        std::lock_guard lock(mutex_);
        // Putting an id again replaces its whole record, so an update is a second put with a
        // higher sequence. Records are always marked installed; an uninstall is a remove.
        apps_[app.id] = Dictionary{{rec::bundleIdentifier, app.id},
                                   {rec::sequenceNumber, Value(app.sequence)},
                                   {rec::applicationType, app.user ? ws::RNUserApplicationType : ws::RNSystemApplicationType},
                                   {rec::isDialkitApp, app.dialkit},
                                   {rec::isDeletable, app.deletable},
                                   {rec::isPlaceholder, app.placeholder},
                                   {rec::isInstalled, true}};
    }
    void remove(const std::string& id) {
        std::lock_guard lock(mutex_);
        apps_.erase(id);
    }
    // nullopt makes getKnowledgeUUID return false and leave the caller's value untouched.
    void setUUID(std::optional<Uuid> uuid) {
        std::lock_guard lock(mutex_);
        uuid_ = uuid;
    }
    // Every look-up of the UUID finds a new one, as if the database were rebuilt meanwhile.
    void setUnstable() {
        std::lock_guard lock(mutex_);
        unstable_ = true;
    }
    int enumerations() {
        std::lock_guard lock(mutex_);
        return enumerations_;
    }

    bool getKnowledgeUUID(Uuid* uuid) override {
        std::lock_guard lock(mutex_);
        // Once unstable, two look-ups around one enumeration never agree, and a UUID set by the
        // test is overwritten at the next look-up.
        if (unstable_)
            uuid_ = Uuid::random();
        if (!uuid_)
            return false;
        *uuid = *uuid_;
        return true;
    }
    void enumerateBundlesOfType(int64_t type, const ProxyBlock& block) override {
        // The records are copied under the lock and handed out after it is released, because the
        // mutex is not recursive and the block may call back into this registry.
        std::vector<Dictionary> records;
        {
            std::lock_guard lock(mutex_);
            // Counted before the type is checked, so enumerations of other types are included
            // although they yield nothing.
            ++enumerations_;
            if (type != appinstall::kFRYRegistryInstalledApplications)
                return;
            for (auto& [id, record] : apps_)
                records.push_back(record);
        }
        // The block gets a null proxy first and has to cope with it: two apps mean three calls.
        block(nullptr);
        for (auto& record : records)
            block(std::make_shared<ws::RNApplicationProxy>(record));
    }
    std::shared_ptr<ws::RNApplicationProxy> applicationProxyForIdentifier(const std::string& id, bool) override {
        std::lock_guard lock(mutex_);
        auto it = apps_.find(id);
        return it == apps_.end() ? nullptr : std::make_shared<ws::RNApplicationProxy>(it->second);
    }
    bool applicationIsInstalled(const std::string& id) override {
        std::lock_guard lock(mutex_);
        return apps_.count(id) > 0;
    }

private:
    std::mutex mutex_;
    std::map<std::string, Dictionary> apps_;
    std::optional<Uuid> uuid_ = Uuid::random();
    bool unstable_ = false;
    int enumerations_ = 0;
};

class FakeSync final : public appinstall::FRYAppListSyncing {
public:
    struct Note {
        std::vector<std::string> added, updated, removed;
    };
    void noteNewApps(const FRYProxyList& added, const FRYProxyList& updated,
                     const std::vector<std::string>& removed) override {
        std::lock_guard lock(mutex);
        notes.push_back({ids(added), ids(updated), removed});
    }
    void noteDatabaseRebuild() override {
        std::lock_guard lock(mutex);
        ++rebuilds;
    }
    void noteProfileAdded() override {
        std::lock_guard lock(mutex);
        ++profiles;
    }
    void performPeriodicResync() override {
        std::lock_guard lock(mutex);
        ++periodic;
    }

    // Public so that a test can hold it while reading the notes and counters.
    std::mutex mutex;
    std::vector<Note> notes;
    int rebuilds = 0;
    int periodic = 0;
    int profiles = 0;

private:
    // A proxy without an identifier becomes an empty string, so the list keeps its length and
    // order.
    static std::vector<std::string> ids(const FRYProxyList& list) {
        std::vector<std::string> out;
        for (auto& proxy : list)
            out.push_back(proxy->bundleIdentifier().value_or(""));
        return out;
    }
};

} // namespace watchertest
