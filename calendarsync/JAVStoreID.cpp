/*
 * Tells a database's local store from an account's store by comparing account persistent IDs, and
 * formats the result for logs.
 */
#include "calendarsync/JAVStoreID.h"

#include "calendarsync/ZULObfuscate.h"
#include "platform/log/Format.h"

std::optional<JAVStoreID> JAVStoreID::initWithStore(const CalStoreRef& store) {
    if (!store)
        return std::nullopt;
    auto persistentID = CalStoreCopyAccountPersistentID(store);
    auto database = CalEntityCopyDatabase(store);
    // Each lookup depends on the one before it. If the database or its local store can't be had,
    // localID stays empty and the store counts as not local.
    auto local = database ? CalDatabaseCopyLocalStore(database) : nullptr;
    auto localID = local ? CalStoreCopyAccountPersistentID(local) : std::nullopt;
    // With local ID "L1", a store "L1" becomes local and drops its ID, while "E7" keeps its ID.
    if (localID && persistentID && *localID == *persistentID)
        return JAVStoreID(std::nullopt, true);
    return JAVStoreID(std::move(persistentID), false);
}

JAVStoreID JAVStoreID::initWithPersistentID(std::optional<std::string> persistentID,
                                            bool isLocalStore) {
    return JAVStoreID(std::move(persistentID), isLocalStore);
}

std::string JAVStoreID::description() const {
    std::string what = isLocalStore_
                           ? std::string("Local store")
                           : platform::log::format("persistentID: %@", ZULObfuscate(persistentID_));
    return platform::log::format("<%@ %p; %@>", "JAVStoreID", static_cast<const void*>(this), what);
}
