#pragma once

#include "platform/medialib/SV3Entity.h"

namespace platform::medialib {

// The library's one db_info row as an entity.
class SV3DatabaseMetadata : public SV3Entity {
public:
    SV3DatabaseMetadata(int64_t persistentID, std::shared_ptr<SV3Tunestack> library);
    // The library's databaseInfo; null when the row cannot be read.
    static std::unique_ptr<SV3DatabaseMetadata> databaseInfo(std::shared_ptr<SV3Tunestack> library);
};

} // namespace platform::medialib
