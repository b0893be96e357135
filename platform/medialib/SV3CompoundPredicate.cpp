/*
 * Joins the SQL of its terms, in order, into one condition; terms a and b give (a) AND (b).
 */
#include "platform/medialib/SV3CompoundPredicate.h"

namespace platform::medialib {

SV3CompoundPredicate::SV3CompoundPredicate(std::vector<SV3PredicatePtr> predicates, bool all)
    : predicates_(std::move(predicates)), all_(all) {}

bool SV3CompoundPredicate::appendSQL(const SV3EntityClass& entityClass,
                                     SV3PredicateRendering& rendering) const {
    if (predicates_.empty()) {
        rendering.sql += all_ ? "1" : "0";
        return true;
    }
    rendering.sql += "(";
    for (size_t i = 0; i < predicates_.size(); ++i) {
        if (i)
            rendering.sql += all_ ? ") AND (" : ") OR (";
        // A null or failing term fails the whole predicate. Text already appended stays in the
        // rendering, so it must not be used after false.
        if (!predicates_[i] || !predicates_[i]->appendSQL(entityClass, rendering))
            return false;
    }
    rendering.sql += ")";
    return true;
}

} // namespace platform::medialib
