/*
 * Renders a membership test as SQL: the column goes in as text, the values as bound parameters,
 * both appended to what the rendering already holds.
 */
#include "platform/medialib/SV3ContainmentPredicate.h"

#include "platform/medialib/SV3DatabaseStatementRenderer.h"

namespace platform::medialib {

SV3PredicatePtr SV3ContainmentPredicate::predicateWithProperty(std::string property,
                                                               std::vector<Value> values) {
    return std::make_shared<SV3ContainmentPredicate>(std::move(property), std::move(values));
}

SV3ContainmentPredicate::SV3ContainmentPredicate(std::string property, std::vector<Value> values)
    : property_(std::move(property)), values_(std::move(values)) {}

bool SV3ContainmentPredicate::appendSQL(const SV3EntityClass& entityClass,
                                        SV3PredicateRendering& rendering) const {
    // The column is rendered apart first, so when the property has none the caller's rendering is
    // left as it was.
    SV3PredicateRendering inner;
    if (!appendColumn(entityClass, property_, inner))
        return false;
    for (const auto& t : inner.tables)
        rendering.needTable(t);
    rendering.sql += SV3DatabaseStatementRenderer::statementWithPrefix(inner.sql, values_.size());
    // Values join in list order at the end, matching the placeholders just written after those of
    // earlier predicates.
    rendering.parameters.insert(rendering.parameters.end(), values_.begin(), values_.end());
    return true;
}

} // namespace platform::medialib
