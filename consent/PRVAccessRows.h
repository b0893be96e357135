#pragma once

#include "consent/PRVProcessControl.h"

#include <memory>
#include <string>

struct sqlite3_stmt;

// The operations on access rows that the management operations, the maintenance events and
// synced changes share: resets, terminating the clients they affect, and pruning the rows of
// apps and executables that are gone.
namespace grantd {

class PRVApplicationRegistry;
class PRVDatabase;

class PRVAccessRows {
public:
    PRVAccessRows(PRVDatabase& db, std::shared_ptr<const PRVApplicationRegistry> apps,
                  PRVProcessControl processes);

    // "kPRVServiceAll" and "kPRVClientAll" select every service or client. 0 on success.
    int reset_access_rows(const std::string& service, const std::string& client, int clientType);
    // Null strings are not valid and end nothing.
    void terminate_client_for_access_change(const char* service, const char* client,
                                            int clientType);
    // The step block of the sweep below: runs on the database queue.
    void prune_client_if_uninstalled(sqlite3_stmt* statement);
    // "SELECT DISTINCT client, client_type FROM access" with the step block above.
    int pruneUninstalledClients();

private:
    bool shouldPrune(const char* client, int clientType) const;
    void removePlugIns(const std::string& service, const std::string& client);

    PRVDatabase& db_;
    std::shared_ptr<const PRVApplicationRegistry> apps_;
    PRVProcessControl processes_;
};

} // namespace grantd
