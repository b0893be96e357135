// The consent database damaged on disk: a real PRV.db holding rows, with bytes the input
// chooses overwritten, is opened and read, pruned and written as the daemon does. A file
// that is no database, or a damaged one, is wiped, and the next open starts a fresh database
// that keeps what is written to it; one that opens may answer anything but must not crash.
#include "fuzz/ConsentFuzzDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <string>

namespace {

constexpr const char* kTarget = "consent_damaged_file_fuzz";

// The undamaged file's bytes, made once by the daemon's own database code.
const std::string& pristine() {
    static const std::string bytes = [] {
        std::string path;
        {
            ConsentFuzzDatabase fresh(kTarget);
            path = fresh.db().filePath();
        }
        std::ifstream in(path, std::ios::binary);
        std::string read(std::istreambuf_iterator<char>(in), {});
        if (read.empty())
            std::abort();
        return read;
    }();
    return bytes;
}

// What the daemon asks of its rows: a read of every row, the prune of uninstalled clients, and
// an override set and cleared. A reset is left out: its VACUUM rewrites the whole file with
// its syncs on every input, which a loaded machine can stretch past the run's time-out.
void use(ConsentFuzzDatabase& damaged) {
    auto& db = damaged.db();
    db.db_eval(
        "SELECT service, client, client_type, allowed FROM access", nullptr,
        [](sqlite3_stmt* s) {
            (void)sqlite3_column_text(s, 0);
            (void)sqlite3_column_text(s, 1);
            (void)sqlite3_column_int(s, 2);
            (void)sqlite3_column_int(s, 3);
        },
        0);
    damaged.rows().pruneUninstalledClients();
    db.set_service_override("kPRVServiceCamera", true);
    db.set_service_override("kPRVServiceCamera", false);
}

// After a wipe the daemon starts again on the emptied folder: that database must work.
void checkStartAfterWipe(const std::string& directory) {
    grantd::PRVDatabase db(directory, platform::dispatch::Queue::serial("consent.fuzz.again"),
                           [] {});
    if (db.set_service_override("kPRVServiceCamera", true) != 0)
        std::abort();
    int overrides = 0;
    db.db_eval(
        "SELECT service FROM access_overrides", nullptr, [&](sqlite3_stmt*) { ++overrides; }, 0);
    if (overrides != 1)
        std::abort();
    db.close();
}

} // namespace

// Records of four bytes: a three-byte offset into the file (taken modulo its size) and the
// byte to put there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes = pristine();
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const size_t offset =
            (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % bytes.size();
        bytes[offset] = char(data[at + 3]);
    }
    std::string directory;
    {
        ConsentFuzzDatabase damaged(kTarget, bytes);
        directory = std::filesystem::path(damaged.db().filePath()).parent_path().string();
        // Gone once the daemon has wiped its folder.
        std::ofstream(directory + "/sentinel").put('x');
        use(damaged);
    }
    if (!std::filesystem::exists(directory + "/sentinel"))
        checkStartAfterWipe(directory);
    return 0;
}
