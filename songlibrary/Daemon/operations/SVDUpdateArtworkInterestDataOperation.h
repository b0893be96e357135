#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

namespace songvaultd {

// Type 6: stores (or, with the null object, clears) one artwork's interest data.
class SVDUpdateArtworkInterestDataOperation final : public SVDDatabaseOperation {
public:
    SVDUpdateArtworkInterestDataOperation(LibraryPtr library, SVDSongvaultWriter* writer)
        : SVDDatabaseOperation(std::move(library), writer) {}
    uint32_t type() const override { return 6; }

protected:
    bool verifyAttributes(platform::Error* error) override;
    void run(platform::medialib::SV3DatabaseConnection& connection) override;
    const char* className() const override { return "SVDUpdateArtworkInterestDataOperation"; }
};

} // namespace songvaultd
