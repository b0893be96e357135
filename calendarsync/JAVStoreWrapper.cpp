/*
 * Wraps a store's attributes as a change record and supplies its identifier and log text.
 */
#include "calendarsync/JAVStoreWrapper.h"

#include "calendarsync/ZULObfuscate.h"
#include "platform/log/Format.h"

#include <iterator>

// The position in this table is the type number, so the order must not change.
static constexpr const char* kStoreTypeNames[] = {"Local",      "Exchange", "CalDAV", "Orbitbox",
                                                  "Subscribed", "Native",   "Other"};

std::shared_ptr<JAVStoreWrapper> JAVStoreWrapper::initWithStore(const CalStoreRef& store) {
    if (!store)
        return nullptr;
    // Only the null store is caught here; whatever attributes come back are wrapped as they are.
    return initWithAttributes(JAVStoreAttributes::initWithStore(store));
}

std::shared_ptr<JAVStoreWrapper>
JAVStoreWrapper::initWithAttributes(std::shared_ptr<JAVStoreAttributes> attributes) {
    auto wrapper = std::make_shared<JAVStoreWrapper>();
    wrapper->attributes_ = std::move(attributes);
    return wrapper;
}

std::string JAVStoreWrapper::objectIdentifier() const {
    // Missing attributes and a missing ID both give an empty string, so callers can't tell them
    // apart.
    if (!attributes_ || !attributes_->accountPersistentID)
        return {};
    return *attributes_->accountPersistentID;
}

const char* JAVStoreWrapper::storeTypeName(int32_t type) {
    // Seven names cover types 0 to 6: 6 gives "Other", while 7 and -1 give null.
    if (type < 0 || type >= int32_t(std::size(kStoreTypeNames)))
        return nullptr;
    return kStoreTypeNames[type];
}

std::string JAVStoreWrapper::description() const {
    std::optional<std::string> persistentID;
    const char* type = nullptr;
    if (attributes_) {
        persistentID = attributes_->accountPersistentID;
        type = storeTypeName(attributes_->type);
    }
    return platform::log::format("<%@ %p; persistentID=%@; type=%@>", "JAVStoreWrapper",
                                 static_cast<const void*>(this), ZULObfuscate(persistentID), type);
}
