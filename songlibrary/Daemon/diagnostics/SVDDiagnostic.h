#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

// An element of a diagnostic: its text, made when the diagnostic's text is made, so a live
// object (a client, a transaction, an operation) reads as it is then.
using SVDDescribed = std::function<std::string()>;
// An import operation's element: its ordinary and its long, multi-line text.
struct SVDDescribedImport {
    SVDDescribed description;
    SVDDescribed longDescription;
};

// A snapshot of the daemon's state, for people: filled by the owners of the state (through
// SVDMutableDiagnostic), turned into text and dropped.
class SVDDiagnostic {
public:
    explicit SVDDiagnostic(std::optional<std::string> reason = std::nullopt);
    virtual ~SVDDiagnostic() = default;

    const platform::Date& date() const { return date_; }
    const std::optional<std::string>& reason() const { return reason_; }
    bool locked() const { return locked_; }
    const std::vector<SVDDescribed>& activeClients() const { return activeClients_; }
    const std::vector<std::string>& activeTUBETransactions() const { return tubeTransactions_; }
    const std::vector<SVDDescribed>& databaseFileDiagnostics() const { return fileDiagnostics_; }
    bool writerSuspended() const { return writerSuspended_; }
    const std::vector<SVDDescribed>& activeTransactions() const { return activeTransactions_; }
    const std::vector<SVDDescribed>& enqueuedConcurrentOperations() const {
        return concurrentOperations_;
    }
    const std::vector<SVDDescribed>& enqueuedSerialOperations() const { return serialOperations_; }
    const std::optional<platform::Error>& lastImportError() const { return lastImportError_; }
    const std::vector<SVDDescribedImport>& activeImportOperations() const { return activeImports_; }
    const std::vector<SVDDescribedImport>& suspendedImportOperations() const {
        return suspendedImports_;
    }
    // Library path -> its pool's "availableWriters", "busyWriters", "availableReaders" and
    // "busyReaders".
    const std::map<std::string, platform::Dictionary>& libraryConnectionDiagnostics() const {
        return connectionDiagnostics_;
    }

    std::string description() const;
    // The text, atomically, in UTF-8.
    bool writeToFile(const std::string& path, platform::Error* error) const;

protected:
    platform::Date date_;
    std::optional<std::string> reason_;
    bool locked_ = false;
    std::vector<SVDDescribed> activeClients_;
    std::vector<std::string> tubeTransactions_;
    std::vector<SVDDescribed> fileDiagnostics_;
    bool writerSuspended_ = false;
    std::vector<SVDDescribed> activeTransactions_;
    std::vector<SVDDescribed> concurrentOperations_;
    std::vector<SVDDescribed> serialOperations_;
    std::optional<platform::Error> lastImportError_;
    std::vector<SVDDescribedImport> activeImports_;
    std::vector<SVDDescribedImport> suspendedImports_;
    std::map<std::string, platform::Dictionary> connectionDiagnostics_;
};

} // namespace songvaultd
