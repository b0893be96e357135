#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

namespace songvaultd {

// Type 3: the client's statements, in order, in the operation's transaction; the first that
// fails ends the run with its error.
class SVDBulkStatementExecutionOperation final : public SVDDatabaseOperation {
public:
    SVDBulkStatementExecutionOperation(LibraryPtr library, SVDSongvaultWriter* writer)
        : SVDDatabaseOperation(std::move(library), writer) {}
    uint32_t type() const override { return 3; }

protected:
    // Also refuses statements that are not each a text with an array of parameters.
    bool verifyAttributes(platform::Error* error) override;
    void run(platform::medialib::SV3DatabaseConnection& connection) override;
    const char* className() const override { return "SVDBulkStatementExecutionOperation"; }

private:
    void executeStatements(platform::medialib::SV3DatabaseConnection& connection);
};

} // namespace songvaultd
