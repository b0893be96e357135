#include "platform/medialib/SV3NegationPredicate.h"

namespace platform::medialib {

bool SV3NegationPredicate::appendSQL(const SV3EntityClass& entityClass,
                                     SV3PredicateRendering& rendering) const {
    if (!predicate_) {
        rendering.sql += "0";
        return true;
    }
    // A comparison with a NULL column is unknown, and NOT unknown is unknown too: count
    // such a row as not matching the term, so its negation takes it.
    rendering.sql += "NOT COALESCE((";
    if (!predicate_->appendSQL(entityClass, rendering))
        return false;
    rendering.sql += "), 0)";
    return true;
}

} // namespace platform::medialib
