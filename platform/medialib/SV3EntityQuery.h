#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/SV3OrderingTerm.h"
#include "platform/medialib/SV3Predicate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::medialib {

class SV3DatabaseConnection;
class SV3EntityClass;
class SV3Tunestack;

// The entities of one class that match a predicate. A restricted query also leaves out
// hidden ones (tracks hidden in their stats, hidden containers); an unrestricted one, or one
// told to ignore the restriction predicates, does not.
class SV3EntityQuery {
public:
    using PersistentIDBlock = std::function<void(int64_t persistentID, bool* stop)>;

    SV3EntityQuery(std::shared_ptr<SV3Tunestack> library, const SV3EntityClass& entityClass,
                   SV3PredicatePtr predicate, std::vector<SV3OrderingTerm> orderingTerms = {},
                   bool restricted = true);

    void setIgnoreRestrictionsPredicates(bool ignore) { ignoreRestrictions_ = ignore; }
    bool ignoresRestrictionsPredicates() const { return ignoreRestrictions_; }

    // One column of persistent ids, usable inside "IN (…)"; empty when the predicate or an
    // ordering term names a property the class does not know.
    std::string selectPersistentIDsSQL() const;
    std::vector<Value> persistentIDParameters() const;

    bool enumeratePersistentIDsUsingBlock(const PersistentIDBlock& block);
    using PropertiesBlock =
        std::function<void(int64_t persistentID, const std::vector<Value>& values, bool* stop)>;
    // Each match with the properties' values in the order asked (null for a missing row), in
    // one statement; false for a property the class does not know.
    bool enumeratePersistentIDsAndProperties(const std::vector<std::string>& properties,
                                             const PropertiesBlock& block);
    bool enumeratePersistentIDsAndProperties(const std::vector<std::string>& properties,
                                             SV3DatabaseConnection& connection,
                                             const PropertiesBlock& block);
    std::vector<int64_t> persistentIDs();
    int64_t countOfEntities();
    // Removes every match, recording each deleted unless the deletion type is 0.
    bool deleteAllEntitiesFromLibrary(int deletionType = 2);
    bool deleteAllEntitiesFromLibrary(int deletionType, SV3DatabaseConnection& connection);

private:
    struct Rendered {
        bool valid = false;
        std::string sql;
        std::vector<Value> parameters;
    };
    Rendered render(const std::vector<std::string>& properties = {}) const;
    bool collect(SV3DatabaseConnection& connection, std::vector<int64_t>& ids) const;

    std::shared_ptr<SV3Tunestack> library_;
    const SV3EntityClass& entityClass_;
    SV3PredicatePtr predicate_;
    std::vector<SV3OrderingTerm> orderingTerms_;
    bool restricted_;
    bool ignoreRestrictions_ = false;
};

} // namespace platform::medialib
