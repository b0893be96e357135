/*
 * Presents a store's attributes as a change that reports itself as an update and is identified by
 * the account persistent ID.
 */
#pragma once

#include "calendarsync/JAVStoreAttributes.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/kz/KZChange.h"

#include <memory>
#include <string>

// One calendar store record: its attributes.
class JAVStoreWrapper : public platform::kz::KZChange {
public:
    // Null for a null store.
    static std::shared_ptr<JAVStoreWrapper> initWithStore(const CalStoreRef& store);
    // Accepts null attributes too; the wrapper then has an empty identifier.
    static std::shared_ptr<JAVStoreWrapper>
    initWithAttributes(std::shared_ptr<JAVStoreAttributes> attributes);

    std::string objectIdentifier() const override;
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType::Update;
    }

    const std::shared_ptr<JAVStoreAttributes>& attributes() const { return attributes_; }
    std::string description() const;
    // "Local" … "Other"; none for another type.
    static const char* storeTypeName(int32_t type);

private:
    // May be null, so check it before use, as objectIdentifier() and description() do.
    std::shared_ptr<JAVStoreAttributes> attributes_;
};
