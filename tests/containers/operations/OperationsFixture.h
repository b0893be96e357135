/*
 * Runs container operations inside the test process, on the daemon's shared connection instead of
 * through a client program. make() and lookUp() call the same function and differ in the create
 * flag; both hand back the record, or null on failure. Calling restart() between them makes the
 * next look-up depend on what was stored on disk.
 */
#pragma once

#include "containers/front/QRVClientConnection.h"
#include "containers/storage/QRVContainerCache.h"
#include "platform/foundation/PropertyList.h"
#include "tests/containers/storage/StorageFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace operationstest {

// A restored root and the daemon's own connection, with containers made as the daemon makes
// them. restart() forgets every cached record, as a new daemon process would.
class OperationsFixture : public storagetest::StorageFixture {
protected:
    using Record = std::shared_ptr<crated::QRVMetadata>;

    std::shared_ptr<crated::QRVClientConnection> daemon =
        crated::QRVClientConnection::sharedClientConnection();

    Record make(
        const std::string& identifier,
        crated::QRVContainerContentClass containerClass = crated::kQRVContainerClassDataApplication,
        uint32_t user = 501, bool transient = false) {
        uint64_t code = 1;
        Record record = daemon->createOrLookupContainerForUser(
            user, platform::Value(identifier), true, containerClass, transient, true, &code);
        // This does not end the calling test, so a caller must check the record for null before
        // using it.
        EXPECT_TRUE(record) << identifier << ": " << code;
        return record;
    }

    Record lookUp(
        const std::string& identifier,
        crated::QRVContainerContentClass containerClass = crated::kQRVContainerClassDataApplication,
        uint32_t user = 501) {
        uint64_t code = 1;
        // The code is dropped: a container that is absent and a look-up that fails both come back
        // as null.
        return daemon->createOrLookupContainerForUser(user, platform::Value(identifier), false,
                                                      containerClass, false, true, &code);
    }

    static void restart() { crated::QRVContainerCache::resetSharedInstanceForTesting(); }

    static void writeFile(const std::string& path, const std::string& contents) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << contents;
    }
    static std::string readFile(const std::string& path) {
        // A file that cannot be opened reads as an empty string, so compare with non-empty
        // contents to prove it exists.
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace operationstest
