/*
 * Answers import questions from a map that a test fills in, and builds the small values such tests
 * need. Each typed getter looks its key up in the same map and answers only when the stored value
 * has the type asked for. A key holding another type therefore reads as absent, except through
 * hasValue. importItem assembles an item, equal makes a predicate for it, and trackList packs ids
 * into bytes that getDataValue can serve.
 */
#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3ImportItem.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace medialibtest {

// An item that answers from a table: each key with a value answers it through the getter of
// its type; predicates, ordering terms and source identifiers are given.
class ImportTestItem : public platform::medialib::SV3ImportItem {
public:
    using Key = platform::medialib::SVImportPropertyKey;

    std::map<Key, platform::Value> values;
    std::vector<platform::medialib::SV3PredicatePtr> predicates;
    std::vector<platform::medialib::SV3OrderingTerm> orderingTerms;
    // Handed back exactly as it stands, so a test that replaces it also decides its length.
    std::vector<int64_t> sourceIdentifiers = std::vector<int64_t>(7, 0);
    bool valid = true;
    bool storeOnly = false;
    bool purchasedPlaylist = false;

    bool isValid() override { return valid; }
    platform::medialib::SV3ImportValue getStringValue(Key key) const override {
        auto v = find(key);
        return v && v->isString() ? platform::medialib::SV3ImportValue{true, v->asString()}
                                  : platform::medialib::SV3ImportValue{};
    }
    int64_t getIntegerValue(Key key) const override {
        auto v = find(key);
        // Zero stands for a missing key, a value of another type and a stored 0 alike; hasValue
        // tells a missing key from the other two.
        return v && v->isInteger() ? v->asInt() : 0;
    }
    platform::medialib::SV3CPPDataRef getDataValue(Key key) const override {
        auto v = find(key);
        // Null means no data under this key. An empty data value is not null here: it goes on with
        // size 0.
        if (!v || !v->isData())
            return nullptr;
        return platform::medialib::SV3MakeCPPData(v->asData().data(), v->asData().size(), true);
    }
    // Looks at the key alone, so it is true even where the getter of another type gives its
    // default.
    bool hasValue(Key key) const override { return values.count(key) != 0; }
    std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const override {
        // The out parameter is optional; when it is given it is written, so the caller never reads
        // an unset flag.
        if (fromSyncStream)
            *fromSyncStream = false;
        return sourceIdentifiers;
    }
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override {
        return predicates;
    }
    std::vector<platform::medialib::SV3OrderingTerm>
    getDeduplicationOrderingTerms() const override {
        return orderingTerms;
    }

    bool canInsertIntoPurchasedPlaylist() const override { return purchasedPlaylist; }
    bool onlyRequiresItemStoreDataSource() const override { return storeOnly; }

private:
    // The pointer leads into the map itself, so it holds only until that entry is erased or the
    // map is replaced.
    const platform::Value* find(Key key) const {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
};

inline std::shared_ptr<ImportTestItem>
importItem(std::map<platform::medialib::SVImportPropertyKey, platform::Value> values,
           std::vector<platform::medialib::SV3PredicatePtr> predicates = {}, bool complete = true) {
    auto item = std::make_shared<ImportTestItem>();
    // Replaces the whole table; the fields not set here keep the defaults of the class.
    item->values = std::move(values);
    item->predicates = std::move(predicates);
    item->setIsCompleteItem(complete);
    return item;
}

inline platform::medialib::SV3PredicatePtr equal(const char* property, int64_t value) {
    return platform::medialib::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(property,
                                                                                         value);
}

// Ids as a track list value: native-order signed 64-bit numbers.
inline platform::Value trackList(const std::vector<int64_t>& ids) {
    // Eight bytes for each id, so two ids make 16 bytes and no ids make an empty value.
    platform::Data data(ids.size() * 8);
    // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
    if (!ids.empty())
        std::memcpy(data.data(), ids.data(), data.size());
    return platform::Value(data);
}

} // namespace medialibtest
