#pragma once

#include "platform/medialib/SV3Predicate.h"

namespace platform::medialib {

// Its terms joined by AND (all) or OR (any), each in parentheses. No terms: all is true,
// any is false.
class SV3CompoundPredicate : public SV3Predicate {
public:
    SV3CompoundPredicate(std::vector<SV3PredicatePtr> predicates, bool all);
    bool appendSQL(const SV3EntityClass& entityClass,
                   SV3PredicateRendering& rendering) const override;

private:
    std::vector<SV3PredicatePtr> predicates_;
    bool all_;
};

} // namespace platform::medialib
