/*
 * Finds the db_info row's persistent id and wraps it as an entity, whose properties are then read
 * through SV3Entity.
 */
#include "platform/medialib/SV3DatabaseMetadata.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3Tunestack.h"

namespace platform::medialib {

SV3DatabaseMetadata::SV3DatabaseMetadata(int64_t persistentID,
                                         std::shared_ptr<SV3Tunestack> library)
    : SV3Entity(SV3EntityClass::databaseMetadata(), persistentID, std::move(library)) {}

std::unique_ptr<SV3DatabaseMetadata>
SV3DatabaseMetadata::databaseInfo(std::shared_ptr<SV3Tunestack> library) {
    // Stays empty when the query fails or the table has no row, which makes the result null.
    // Should there be several rows, the lowest db_pid is taken.
    std::optional<int64_t> id;
    library->databaseConnectionAllowingWrites(false, [&id](SV3DatabaseConnection& c) {
        auto result = c.executeQuery("SELECT db_pid FROM db_info ORDER BY db_pid LIMIT 1");
        if (result)
            result->enumerateRowsWithBlock(
                [&id](const SV3DatabaseRow& row, size_t, bool*) { id = row.int64ForColumn(0); });
    });
    // The library is moved only here, after its connection has been used.
    return id ? std::make_unique<SV3DatabaseMetadata>(*id, std::move(library)) : nullptr;
}

} // namespace platform::medialib
