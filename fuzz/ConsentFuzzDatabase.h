#pragma once

// What the consent targets share: each input gets a fresh PRV.db, in a scratch folder of the
// target's own under TMPDIR, holding a few rows; the registry knows one app, com.a, with one
// plug-in; clients the daemon would end are only recorded, since the fuzzer's own process
// stands for every client.
#include "consent/PRVAccessRows.h"
#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDatabase.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

class ConsentFuzzRegistry final : public grantd::PRVApplicationRegistry {
public:
    std::optional<grantd::PRVApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleId, bool) const override {
        if (bundleId != "com.a")
            return std::nullopt;
        return grantd::PRVApplicationProxy{
            "A", std::nullopt, true, {{"com.a.ext", "1"}}, std::nullopt};
    }
    std::optional<std::string> bundlePathForIdentifier(const std::string&) const override {
        return std::nullopt;
    }
};

class ConsentFuzzDatabase {
public:
    explicit ConsentFuzzDatabase(const std::string& target)
        : queue_(platform::dispatch::Queue::serial("consent.fuzz." + target)),
          db_(freshDirectory(target), queue_, [] {}),
          apps_(std::make_shared<ConsentFuzzRegistry>()), rows_(db_, apps_, recordedOnly()) {
        for (const char* sql : kRows)
            if (db_.db_eval(sql, nullptr, nullptr, 0) != 0)
                std::abort();
    }
    // The file as the daemon would find it on disk: nothing is added to it.
    ConsentFuzzDatabase(const std::string& target, const std::string& file)
        : queue_(platform::dispatch::Queue::serial("consent.fuzz." + target)),
          db_(directoryHolding(target, file), queue_, [] {}),
          apps_(std::make_shared<ConsentFuzzRegistry>()), rows_(db_, apps_, recordedOnly()) {}
    ~ConsentFuzzDatabase() { db_.close(); }
    ConsentFuzzDatabase(const ConsentFuzzDatabase&) = delete;
    ConsentFuzzDatabase& operator=(const ConsentFuzzDatabase&) = delete;

    grantd::PRVDatabase& db() { return db_; }
    grantd::PRVAccessRows& rows() { return rows_; }
    const std::shared_ptr<ConsentFuzzRegistry>& apps() const { return apps_; }

private:
    static constexpr const char* kRows[] = {
        "INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, 1, 1, NULL, NULL)",
        "INSERT INTO access VALUES ('kPRVServicePhotos', 'com.b', 0, 0, 2, NULL, NULL)",
        "INSERT INTO access VALUES ('kPRVServiceCamera', '/usr/bin/tool', 1, 1, 1, NULL, NULL)",
    };

    // The target's folder, made once per run and emptied for each input.
    static std::string freshDirectory(const std::string& target) {
        static const std::string made = [&] {
            std::string pattern =
                (std::filesystem::temp_directory_path() / (target + ".XXXXXX")).string();
            if (!::mkdtemp(pattern.data()))
                std::abort();
            return pattern;
        }();
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
        std::filesystem::create_directories(made, ec);
        return made;
    }
    static std::string directoryHolding(const std::string& target, const std::string& file) {
        std::string directory = freshDirectory(target);
        std::ofstream(directory + "/PRV.db", std::ios::binary)
            .write(file.data(), std::streamsize(file.size()));
        return directory;
    }
    static grantd::PRVProcessControl recordedOnly() {
        grantd::PRVProcessControl c;
        c.processIDForDisplayIdentifier =
            [](const std::string&, const grantd::PRVApplicationRegistry&) { return pid_t(0); };
        c.terminateWithReason = [](pid_t, uint32_t, uint64_t, const char*, uint64_t) { return 0; };
        c.removeExternalService = [](const char*, const char*,
                                     const std::shared_ptr<platform::dispatch::Queue>&,
                                     std::function<void(int)> completion) { completion(0); };
        return c;
    }

    std::shared_ptr<platform::dispatch::Queue> queue_;
    grantd::PRVDatabase db_;
    std::shared_ptr<ConsentFuzzRegistry> apps_;
    grantd::PRVAccessRows rows_;
};
