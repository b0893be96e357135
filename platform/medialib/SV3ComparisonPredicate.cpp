/*
 * Renders one comparison of a property with a value as SQL text plus a bound parameter. The
 * factory functions all end in the general one, which makes a shared predicate. Rendering appends
 * the column, then the operator, and adds the value to the parameter list, so values never appear
 * in the text.
 */
#include "platform/medialib/SV3ComparisonPredicate.h"

namespace platform::medialib {

namespace {

const char* operatorText(int comparison) {
    switch (comparison) {
    case SV3ComparisonEqual:
        return " = ?";
    case SV3ComparisonNotEqual:
        return " != ?";
    case SV3ComparisonGreaterThan:
        return " > ?";
    case SV3ComparisonGreaterThanOrEqual:
        return " >= ?";
    case SV3ComparisonLessThan:
        return " < ?";
    case SV3ComparisonLessThanOrEqual:
        return " <= ?";
    default:
        return nullptr;
    }
}

} // namespace

SV3PredicatePtr SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(std::string property,
                                                                          int64_t value) {
    return predicateWithProperty(std::move(property), Value(static_cast<long long>(value)),
                                 SV3ComparisonEqual);
}

SV3PredicatePtr SV3ComparisonPredicate::predicateWithPropertyEqualToValue(std::string property,
                                                                          Value value) {
    return predicateWithProperty(std::move(property), std::move(value), SV3ComparisonEqual);
}

SV3PredicatePtr SV3ComparisonPredicate::predicateWithProperty(std::string property, Value value,
                                                              int comparison,
                                                              bool caseInsensitive) {
    return std::make_shared<SV3ComparisonPredicate>(std::move(property), std::move(value),
                                                    comparison, caseInsensitive);
}

SV3ComparisonPredicate::SV3ComparisonPredicate(std::string property, Value value, int comparison,
                                               bool caseInsensitive)
    : property_(std::move(property)), value_(std::move(value)), comparison_(comparison),
      caseInsensitive_(caseInsensitive) {}

bool SV3ComparisonPredicate::appendSQL(const SV3EntityClass& entityClass,
                                       SV3PredicateRendering& rendering) const {
    const char* op = operatorText(comparison_);
    // The operator is looked up before anything is appended, so an unknown code fails with the
    // rendering unchanged.
    if (!op || !appendColumn(entityClass, property_, rendering))
        return false;
    // In SQL, = NULL and != NULL match no row, so null needs its own operators. They have no
    // placeholder, hence no parameter is added. Codes below 1 were rejected above, so this test
    // admits just equal and not equal.
    if (value_.isNull() && comparison_ <= SV3ComparisonNotEqual) {
        rendering.sql += comparison_ == SV3ComparisonEqual ? " IS NULL" : " IS NOT NULL";
        return true;
    }
    rendering.sql += op;
    // Follows the placeholder, giving = ? COLLATE NOCASE; SQLite then folds ASCII letters only.
    if (caseInsensitive_)
        rendering.sql += " COLLATE NOCASE";
    // One value per placeholder, added in text order, which keeps the two lists matched when
    // predicates are nested.
    rendering.parameters.push_back(value_);
    return true;
}

} // namespace platform::medialib
