#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <optional>
#include <string>

// The name of a calendar store on both devices: the local store, or an account persistent ID.
class JAVStoreID {
public:
    // None for a null store.
    static std::optional<JAVStoreID> initWithStore(const CalStoreRef& store);
    static JAVStoreID initWithPersistentID(std::optional<std::string> persistentID,
                                           bool isLocalStore);

    const std::optional<std::string>& persistentID() const { return persistentID_; }
    bool isLocalStore() const { return isLocalStore_; }
    std::string description() const;

private:
    JAVStoreID(std::optional<std::string> persistentID, bool isLocalStore)
        : persistentID_(std::move(persistentID)), isLocalStore_(isLocalStore) {}

    std::optional<std::string> persistentID_;
    bool isLocalStore_ = false;
};
