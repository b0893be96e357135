/*
 * Builds compound predicates with the base class's flag fixed to true; the factory moves the list
 * in and returns it as a general predicate pointer.
 */
#pragma once

#include "platform/medialib/SV3CompoundPredicate.h"

namespace platform::medialib {

class SV3AllCompoundPredicate : public SV3CompoundPredicate {
public:
    static SV3PredicatePtr predicateMatchingPredicates(std::vector<SV3PredicatePtr> predicates) {
        return std::make_shared<SV3AllCompoundPredicate>(std::move(predicates));
    }
    explicit SV3AllCompoundPredicate(std::vector<SV3PredicatePtr> predicates)
        : SV3CompoundPredicate(std::move(predicates), true) {}
};

} // namespace platform::medialib
