// The migration statistics record's reader over arbitrary bytes: it must stop at the end of
// the buffer whatever the keys and wire types say, and what it read must write and read back
// to an equal record.
#include "migrator/KQCarryOverMigrationStatistics.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    carryover::KQCarryOverMigrationStatistics message;
    platform::protobuf::PBDataReader reader(std::span<const uint8_t>(data, size));
    if (!message.readFrom(reader))
        return 0;
    platform::Data bytes = message.data();
    carryover::KQCarryOverMigrationStatistics again;
    platform::protobuf::PBDataReader back(bytes);
    if (!again.readFrom(back) || !again.isEqual(message))
        std::abort();
    (void)message.description();
    return 0;
}
