#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::medialib {

class SV3EntityClass;

// What a predicate renders to: a WHERE fragment with "?" for every value, the values in
// order, and the tables it needs joined beside the entity's own.
struct SV3PredicateRendering {
    std::string sql;
    std::vector<Value> parameters;
    std::vector<std::string> tables;

    void needTable(const std::string& table);
};

// A condition on an entity's properties. Values are always bound; the tables and columns
// come from the entity class's registry, so a property it does not know fails the render.
class SV3Predicate {
public:
    virtual ~SV3Predicate() = default;
    // False when a property is unknown to the class.
    virtual bool appendSQL(const SV3EntityClass& entityClass,
                           SV3PredicateRendering& rendering) const = 0;

protected:
    // "table.column" for the property, its table noted; false when the class lacks it.
    static bool appendColumn(const SV3EntityClass& entityClass, const std::string& property,
                             SV3PredicateRendering& rendering);
};

using SV3PredicatePtr = std::shared_ptr<const SV3Predicate>;

} // namespace platform::medialib
