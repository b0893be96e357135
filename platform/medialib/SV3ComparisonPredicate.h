#pragma once

#include "platform/medialib/SV3Predicate.h"

#include <cstdint>

namespace platform::medialib {

enum SV3Comparison : int {
    SV3ComparisonEqual = 1,
    SV3ComparisonNotEqual = 2,
    SV3ComparisonGreaterThan = 3,
    SV3ComparisonGreaterThanOrEqual = 4,
    SV3ComparisonLessThan = 5,
    SV3ComparisonLessThanOrEqual = 6,
};

// property <op> value. Equality with null is IS NULL; case-insensitive compares text with
// NOCASE. An unknown comparison code fails the render.
class SV3ComparisonPredicate : public SV3Predicate {
public:
    static SV3PredicatePtr predicateWithPropertyEqualToInt64(std::string property, int64_t value);
    static SV3PredicatePtr predicateWithPropertyEqualToValue(std::string property, Value value);
    static SV3PredicatePtr predicateWithProperty(std::string property, Value value, int comparison,
                                                 bool caseInsensitive = false);

    SV3ComparisonPredicate(std::string property, Value value, int comparison, bool caseInsensitive);
    bool appendSQL(const SV3EntityClass& entityClass,
                   SV3PredicateRendering& rendering) const override;

private:
    std::string property_;
    Value value_;
    int comparison_;
    bool caseInsensitive_;
};

} // namespace platform::medialib
