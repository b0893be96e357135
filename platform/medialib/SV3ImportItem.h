#pragma once

#include "platform/medialib/SV3CPPData.h"
#include "platform/medialib/SV3ImportPropertyKey.h"
#include "platform/medialib/SV3OrderingTerm.h"
#include "platform/medialib/SV3Predicate.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace platform::medialib {

class SV3ImportSession;

// A string answer: whether the item has a value, and the value.
struct SV3ImportValue {
    bool hasValue = false;
    std::string string;
};

// One track or playlist as an import source sees it, asked for its values by property key.
// The virtual operations keep the order of the framework's slots; a class that does not
// replace one keeps the answer here (IMPORT.md).
class SV3ImportItem {
public:
    SV3ImportItem() = default;
    SV3ImportItem(const SV3ImportItem&) = delete;
    SV3ImportItem& operator=(const SV3ImportItem&) = delete;
    virtual ~SV3ImportItem();

    virtual bool isValid();
    virtual SV3ImportValue getStringValue(SVImportPropertyKey key) const;
    virtual int64_t getIntegerValue(SVImportPropertyKey key) const;
    virtual float getFloatValue(SVImportPropertyKey key) const;
    virtual SV3CPPDataRef getDataValue(SVImportPropertyKey key) const;
    virtual bool hasValue(SVImportPropertyKey key) const;
    virtual std::string getDescription() const;
    virtual std::string getDetailedDescription() const;
    // Seven slots (SV3SourceIdentifierSlot); the flag, when given, says whether they come from
    // the sync stream.
    virtual std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const;
    virtual std::vector<SV3PredicatePtr> getDeduplicationPredicates() const;
    virtual std::vector<SV3OrderingTerm> getDeduplicationOrderingTerms() const;
    virtual bool canInsertIntoPurchasedPlaylist() const;
    virtual bool onlyRequiresItemStoreDataSource() const;
    virtual void logPropertiesToStream(SVImportPropertyKey key, std::ostringstream& stream) const;

    void setPersistentID(int64_t persistentID) { persistentID_ = persistentID; }
    int64_t getPersistentID() const { return persistentID_; }
    void setIsCompleteItem(bool complete) { complete_ = complete; }
    bool isCompleteItem() const { return complete_; }
    void setIsLibraryOwned(bool owned) { libraryOwned_ = owned; }
    bool isLibraryOwned() const { return libraryOwned_; }
    // True while the session updates the item.
    bool isUpdate() const { return update_; }
    // The media type (key 0x1000001) kept to the library's bits.
    uint32_t getSanitizedMediaType() const;

private:
    friend class SV3ImportSession;

    int64_t persistentID_ = 0;
    bool complete_ = true;
    bool libraryOwned_ = false;
    bool update_ = false;
};

} // namespace platform::medialib
