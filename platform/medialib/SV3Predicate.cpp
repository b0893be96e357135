/*
 * Turns property names into qualified columns for SQL fragments, and gathers in the same rendering
 * the tables those columns need, each listed once in the order first needed.
 */
#include "platform/medialib/SV3Predicate.h"

#include "platform/medialib/SV3EntityClass.h"

#include <algorithm>

namespace platform::medialib {

void SV3PredicateRendering::needTable(const std::string& table) {
    if (std::find(tables.begin(), tables.end(), table) == tables.end())
        tables.push_back(table);
}

// The placement is looked up first, so an unknown property leaves the rendering untouched.
bool SV3Predicate::appendColumn(const SV3EntityClass& entityClass, const std::string& property,
                                SV3PredicateRendering& rendering) {
    auto placement = entityClass.placementForProperty(property);
    if (!placement)
        return false;
    rendering.needTable(placement->table);
    rendering.sql += placement->table;
    rendering.sql += '.';
    rendering.sql += placement->column;
    return true;
}

} // namespace platform::medialib
