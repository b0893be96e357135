// Whatever lies at a library path: the input's bytes as the database file (first byte 0),
// or a real library with bytes the input chooses overwritten (any other first byte). The
// file is opened, coerced to the schema and queried; a refusal or a caught database
// exception is fine, a crash is not.
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3Tunestack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace platform;
using namespace platform::medialib;

namespace {

std::string scratch() {
    static const std::string made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "medialib_open_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        setDeviceRoot(pattern + "/root");
        SV3Tunestack::disableAutomaticDatabaseValidation();
        return pattern;
    }();
    return made;
}

void removeLibrary(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
}

// A small library made by the library itself, checkpointed into one file.
const std::string& pristine() {
    static const std::string bytes = [] {
        const std::string path = scratch() + "/pristine.db";
        removeLibrary(path);
        {
            auto library = SV3Tunestack::initWithPath(path);
            Error error;
            if (!library->coerceValidDatabaseWithError(&error))
                std::abort();
            library->performDatabaseTransactionWithBlock([](SV3DatabaseConnection& c) {
                for (int i = 0; i < 40; ++i)
                    c.executeUpdate("INSERT INTO item (title, album_pid) VALUES (?, ?)",
                                    {Value("track " + std::to_string(i)), Value(i % 4)}, nullptr);
                c.executeUpdate("INSERT INTO album (album_pid, name) VALUES (1, 'A'), (2, 'B')");
                c.executeUpdate("INSERT INTO container (name, distinguished_kind) VALUES ('P', 1)");
                return true;
            });
            library->updateSortMap();
            library->connectionPool().closeAllConnectionsAndWaitForBusyConnections(true);
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

std::string fileFor(const uint8_t* data, size_t size) {
    if (data[0] == 0)
        return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    // Records of four bytes: a three-byte offset (modulo the file's size) and its new byte.
    std::string bytes = pristine();
    for (size_t at = 1; at + 4 <= size; at += 4) {
        const size_t offset =
            (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % bytes.size();
        bytes[offset] = char(data[at + 3]);
    }
    return bytes;
}

void query(SV3Tunestack& library) {
    library.databaseConnectionAllowingWrites(false, [](SV3DatabaseConnection& c) {
        for (const char* sql :
             {"SELECT * FROM item", "SELECT name, name_order FROM sort_map ORDER BY name_order",
              "SELECT * FROM container JOIN container_item USING (container_pid)",
              "PRAGMA integrity_check"})
            if (auto result = c.executeQuery(sql))
                result->arrayRepresentation();
    });
    library.valueForDatabaseProperty("SVLibraryUID");
    library.currentRevision();
    library.updateSortMap();
    library.performDatabaseTransactionWithBlock([](SV3DatabaseConnection& c) {
        return c.executeUpdate("INSERT INTO item (title) VALUES ('added')");
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string bytes = fileFor(data, size);
    const std::string path = scratch() + "/Library.db";
    removeLibrary(path);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    auto library = SV3Tunestack::initWithPath(path);
    try {
        Error error;
        if (library->coerceValidDatabaseWithError(&error))
            query(*library);
    } catch (const SV3DatabaseException&) {
        // A damaged file: what the daemon reports as a database exception.
    }
    return 0;
}
