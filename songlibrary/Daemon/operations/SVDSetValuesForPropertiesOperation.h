#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

#include <vector>

namespace platform::medialib {
class SV3EntityClass;
}

namespace songvaultd {

// Type 2: the same values for the same properties of every persistent ID of the list, each
// ID's tables in one nested transaction; the first ID that fails ends the run.
class SVDSetValuesForPropertiesOperation final : public SVDDatabaseOperation {
public:
    SVDSetValuesForPropertiesOperation(LibraryPtr library, SVDSongvaultWriter* writer)
        : SVDDatabaseOperation(std::move(library), writer) {}
    uint32_t type() const override { return 2; }

protected:
    void run(platform::medialib::SV3DatabaseConnection& connection) override;
    const char* className() const override { return "SVDSetValuesForPropertiesOperation"; }

private:
    // Table → its columns and values, in the properties' order.
    using Placed =
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, platform::Value>>>>;
    // What place() made of the run's values and properties, the same for every ID.
    struct Placement {
        Placed placed;
        int revisionType;
        std::optional<platform::Error> error;
    };

    void setValuesForEveryID(platform::medialib::SV3DatabaseConnection& connection);
    bool setValues(const platform::Array& values, const platform::Array& properties,
                   const platform::medialib::SV3EntityClass* entityClass, int64_t persistentID,
                   platform::medialib::SV3DatabaseConnection& connection,
                   std::optional<platform::Error>& error);
    // The columns the properties land in, and the lowest revision type of them; an error for
    // a property that has no table or column.
    std::optional<platform::Error> place(const platform::Array& values,
                                         const platform::Array& properties,
                                         const platform::medialib::SV3EntityClass* entityClass,
                                         Placed& placed, int& revisionType) const;
    bool writeTables(const Placed& placed, const platform::medialib::SV3EntityClass& entityClass,
                     int64_t persistentID, int revisionType,
                     platform::medialib::SV3DatabaseConnection& connection,
                     std::optional<platform::Error>& error);

    std::optional<Placement> placement_;
    // In the operation's own transaction the IDs' revisions are bumped together at the end.
    std::vector<int64_t> pendingRevisions_;
};

} // namespace songvaultd
