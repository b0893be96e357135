/*
 * Differs from SV3AllCompoundPredicate only in the false it hands the base constructor; the
 * predicates are likewise taken by value and moved along.
 */
#pragma once

#include "platform/medialib/SV3CompoundPredicate.h"

namespace platform::medialib {

class SV3AnyCompoundPredicate : public SV3CompoundPredicate {
public:
    static SV3PredicatePtr predicateMatchingPredicates(std::vector<SV3PredicatePtr> predicates) {
        return std::make_shared<SV3AnyCompoundPredicate>(std::move(predicates));
    }
    explicit SV3AnyCompoundPredicate(std::vector<SV3PredicatePtr> predicates)
        : SV3CompoundPredicate(std::move(predicates), false) {}
};

} // namespace platform::medialib
