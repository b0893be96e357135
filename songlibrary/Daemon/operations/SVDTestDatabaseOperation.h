#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

namespace songvaultd {

// Type 1: holds its transaction and its queue slot for the wait time, writing nothing.
class SVDTestDatabaseOperation final : public SVDDatabaseOperation {
public:
    SVDTestDatabaseOperation(LibraryPtr library, SVDSongvaultWriter* writer)
        : SVDDatabaseOperation(std::move(library), writer) {}
    uint32_t type() const override { return 1; }

protected:
    void run(platform::medialib::SV3DatabaseConnection& connection) override;
    const char* className() const override { return "SVDTestDatabaseOperation"; }
};

} // namespace songvaultd
