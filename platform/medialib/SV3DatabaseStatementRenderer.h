#pragma once

#include <cstddef>
#include <string>

namespace platform::medialib {

class SV3DatabaseStatementRenderer {
public:
    // prefix + " IN (?,?,…)" with `count` marks; "IN ()" for none, which SQLite takes and
    // which matches nothing.
    static std::string statementWithPrefix(const std::string& prefix, size_t inParameterCount);
};

} // namespace platform::medialib
