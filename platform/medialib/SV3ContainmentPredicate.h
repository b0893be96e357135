/*
 * Declares a predicate that tests one property against a list of values copied or moved in at
 * construction; appendSQL is const, so one shared instance can be rendered repeatedly.
 */
#pragma once

#include "platform/medialib/SV3Predicate.h"

namespace platform::medialib {

// property IN (values); an empty list matches nothing.
class SV3ContainmentPredicate : public SV3Predicate {
public:
    static SV3PredicatePtr predicateWithProperty(std::string property, std::vector<Value> values);

    SV3ContainmentPredicate(std::string property, std::vector<Value> values);
    bool appendSQL(const SV3EntityClass& entityClass,
                   SV3PredicateRendering& rendering) const override;

private:
    std::string property_;
    std::vector<Value> values_;
};

} // namespace platform::medialib
