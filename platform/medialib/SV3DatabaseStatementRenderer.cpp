/*
 * Builds SQL text ending in an IN list of bound marks: "WHERE id" with 3 gives "WHERE id IN
 * (?,?,?)".
 */
#include "platform/medialib/SV3DatabaseStatementRenderer.h"

namespace platform::medialib {

std::string SV3DatabaseStatementRenderer::statementWithPrefix(const std::string& prefix,
                                                              size_t inParameterCount) {
    std::string sql = prefix + " IN (";
    sql.reserve(sql.size() + 2 * inParameterCount + 1);
    for (size_t i = 0; i < inParameterCount; ++i)
        sql += i ? ",?" : "?";
    sql += ")";
    return sql;
}

} // namespace platform::medialib
