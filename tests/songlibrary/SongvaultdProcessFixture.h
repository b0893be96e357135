#pragma once

// songvaultd as svcmgr starts it on a device, a library file with ten rows of t(n, title), and
// songvaultctl's steps run as each signed caller.
#include "platform/daemon/InstallDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/svcmgr/Protocol.h"
#include "songlibrary/Daemon/launch/SVDServiceDefinition.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

namespace svdtest {

class SongvaultdProcessFixture : public ::testing::Test {
protected:
    static constexpr const char* kAllowed = "songvault_client_allowed";
    static constexpr const char* kFalse = "songvault_client_false";
    static constexpr const char* kPlain = "songvault_client_plain";
    static constexpr const char* kLibrary = "/private/var/mobile/Media/Songvault/Library.db";

    explicit SongvaultdProcessFixture(double timeScale = testsupport::kTestTimeScale)
        : device(testsupport::DeviceOptions{false, timeScale}) {}
    explicit SongvaultdProcessFixture(testsupport::DeviceOptions options) : device(options) {}

    void SetUp() override {
        auto definition = songvaultd::SVDServiceDefinition(songvaultd::SVDBuiltProgramPath());
        // Idle for longer than any test's steps (30 s real time at the tests' clock scale), so
        // a slow run does not see a new daemon between two requests.
        definition["Environment"] = platform::Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "3000"}};
        // svcmgr takes a restored root's own definition before a test's: this one replaces it.
        if (std::filesystem::exists(restoredDefinition()))
            ASSERT_TRUE(platform::daemon::installDefinition(device.root(), definition).ok());
        else
            ASSERT_TRUE(device.addService(definition).ok());
        makeLibrary(kLibrary);
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    std::string host(const std::string& devicePath) const { return device.hostPath(devicePath); }
    std::string restoredDefinition() const {
        return host(std::string(platform::svcmgr::protocol::kDefinitionsDevicePath) + "/" +
                    songvaultd::kSVDServiceLabel + ".plist");
    }
    static std::string program(const char* client) {
        return testsupport::builtProgram(std::string("tests/songlibrary/clients/") + client);
    }

    // t(n, title) with n = 0…9.
    void makeLibrary(const std::string& devicePath) {
        std::filesystem::create_directories(std::filesystem::path(host(devicePath)).parent_path());
        std::string sql = "CREATE TABLE t(n INTEGER PRIMARY KEY, title TEXT);";
        for (int n = 0; n < 10; ++n)
            sql += "INSERT INTO t VALUES (" + std::to_string(n) + ", 'song " + std::to_string(n) +
                   "');";
        ASSERT_EQ(exec(devicePath, sql), "");
    }

    // The lines a caller printed; its exit code in `exitCode`.
    std::vector<std::string> steps(const char* client, const std::vector<std::string>& args,
                                   int* exitCode = nullptr) {
        auto result = device.run(program(client), args);
        if (exitCode)
            *exitCode = result.exitCode;
        std::vector<std::string> lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (!exitCode && result.exitCode != 0)
            ADD_FAILURE() << client << " exited " << result.exitCode << ": " << result.err
                          << device.serviceLog(songvaultd::kSVDServiceLabel);
        return lines;
    }

    // SQL straight on the file; "" or SQLite's complaint.
    std::string exec(const std::string& devicePath, const std::string& sql) {
        sqlite3* db = nullptr;
        std::string error;
        if (sqlite3_open(host(devicePath).c_str(), &db) != SQLITE_OK)
            error = "cannot open";
        char* message = nullptr;
        if (error.empty() && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : "failed";
        sqlite3_free(message);
        sqlite3_close(db);
        return error;
    }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& devicePath, const std::string& sql) {
        sqlite3* db = nullptr;
        std::vector<std::string> values;
        sqlite3_open(host(devicePath).c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                values.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return values;
    }
    std::string daemonLog() const { return device.serviceLog(songvaultd::kSVDServiceLabel); }

    testsupport::Device device;
};

} // namespace svdtest
