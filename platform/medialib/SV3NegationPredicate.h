#pragma once

#include "platform/medialib/SV3Predicate.h"

namespace platform::medialib {

// NOT (term). A null term is true, so its negation matches nothing.
class SV3NegationPredicate : public SV3Predicate {
public:
    static SV3PredicatePtr negationPredicateWithPredicate(SV3PredicatePtr predicate) {
        return std::make_shared<SV3NegationPredicate>(std::move(predicate));
    }
    explicit SV3NegationPredicate(SV3PredicatePtr predicate) : predicate_(std::move(predicate)) {}
    bool appendSQL(const SV3EntityClass& entityClass,
                   SV3PredicateRendering& rendering) const override;

private:
    SV3PredicatePtr predicate_;
};

} // namespace platform::medialib
