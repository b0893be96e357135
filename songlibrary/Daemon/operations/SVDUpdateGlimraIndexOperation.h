#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

namespace songvaultd {

// Type 5: the search index is kept elsewhere; the request only succeeds, with no check and
// no transaction.
class SVDUpdateGlimraIndexOperation final : public SVDDatabaseOperation {
public:
    SVDUpdateGlimraIndexOperation(LibraryPtr library, SVDSongvaultWriter* writer)
        : SVDDatabaseOperation(std::move(library), writer) {}
    uint32_t type() const override { return 5; }
    void main() override { setSuccess(true); }

protected:
    void run(platform::medialib::SV3DatabaseConnection&) override {}
    const char* className() const override { return "SVDUpdateGlimraIndexOperation"; }
};

} // namespace songvaultd
