/*
 * Adds write access to the base class's snapshot by writing straight into its protected fields.
 * The reason has no setter and can be given only through the inherited constructor. A setter
 * replaces the whole field and never appends, so if two owners fill the same list, only the later
 * one's entries remain.
 */
#pragma once

#include "songlibrary/Daemon/diagnostics/SVDDiagnostic.h"

namespace songvaultd {

// The diagnostic the owners of the state fill; every field but the reason has a setter.
class SVDMutableDiagnostic final : public SVDDiagnostic {
public:
    using SVDDiagnostic::SVDDiagnostic;

    void setDate(platform::Date date) { date_ = date; }
    void setLocked(bool locked) { locked_ = locked; }
    // Taken by value and moved into place, as in the other container setters: a caller that passes
    // a temporary or moves its vector in pays for no copy of the elements.
    void setActiveClients(std::vector<SVDDescribed> v) { activeClients_ = std::move(v); }
    void setActiveTUBETransactions(std::vector<std::string> v) { tubeTransactions_ = std::move(v); }
    void setDatabaseFileDiagnostics(std::vector<SVDDescribed> v) {
        fileDiagnostics_ = std::move(v);
    }
    void setWriterSuspended(bool suspended) { writerSuspended_ = suspended; }
    void setActiveTransactions(std::vector<SVDDescribed> v) { activeTransactions_ = std::move(v); }
    void setEnqueuedConcurrentOperations(std::vector<SVDDescribed> v) {
        concurrentOperations_ = std::move(v);
    }
    void setEnqueuedSerialOperations(std::vector<SVDDescribed> v) {
        serialOperations_ = std::move(v);
    }
    void setLastImportError(std::optional<platform::Error> error) {
        lastImportError_ = std::move(error);
    }
    void setActiveImportOperations(std::vector<SVDDescribedImport> v) {
        activeImports_ = std::move(v);
    }
    void setSuspendedImportOperations(std::vector<SVDDescribedImport> v) {
        suspendedImports_ = std::move(v);
    }
    void setLibraryConnectionDiagnostics(std::map<std::string, platform::Dictionary> v) {
        connectionDiagnostics_ = std::move(v);
    }
};

} // namespace songvaultd
