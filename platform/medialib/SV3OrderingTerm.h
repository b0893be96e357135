/*
 * Pairs a property name with a sort direction, which is ascending (0) unless the caller sets
 * another value.
 */
#pragma once

#include <string>

namespace platform::medialib {

enum SV3OrderingDirection : int {
    SV3OrderingDirectionAscending = 0,
    SV3OrderingDirectionDescending = 1,
};

struct SV3OrderingTerm {
    std::string property;
    int direction = SV3OrderingDirectionAscending;
};

} // namespace platform::medialib
