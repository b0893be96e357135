#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/SV3EntityQuery.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::medialib {

class SV3DatabaseConnection;
class SV3EntityClass;
class SV3Tunestack;

// Query options of anyInLibrary: bit 1 ignores the restriction predicates (3 and 7 both do).
inline constexpr unsigned SV3QueryOptionIgnoreRestrictions = 0x2;

// One entity of a class, by persistent id. Values are read and written through the class's
// placements: a property it does not know reads as null and fails a write.
class SV3Entity {
public:
    SV3Entity(const SV3EntityClass& entityClass, int64_t persistentID,
              std::shared_ptr<SV3Tunestack> library);
    virtual ~SV3Entity() = default;

    int64_t persistentID() const { return persistentID_; }
    const SV3EntityClass& entityClass() const { return entityClass_; }
    const std::shared_ptr<SV3Tunestack>& library() const { return library_; }

    bool existsInLibrary();
    Value valueForProperty(const std::string& property);
    // Values by property name; unknown properties and missing rows give null.
    Dictionary getValuesForProperties(const std::vector<std::string>& properties);
    Dictionary getValuesForProperties(const std::vector<std::string>& properties,
                                      SV3DatabaseConnection& connection);
    bool setValueForProperty(const Value& value, const std::string& property);
    // Writes each table's columns (making the joined row when it is missing) and bumps the
    // revision for a content or dynamic change; false for an unknown or unsettable property.
    bool setValuesForProperties(const std::vector<Value>& values,
                                const std::vector<std::string>& properties);
    bool setValuesForProperties(const std::vector<Value>& values,
                                const std::vector<std::string>& properties,
                                SV3DatabaseConnection& connection);

    // Makes an entity of the class with these property values and a fresh persistent id
    // (none on failure: an unknown or unsettable property, a failed write). Name orders come
    // from the library's sort map, so the cached ones are not needed here.
    static std::optional<int64_t> newWithDictionary(const SV3EntityClass& entityClass,
                                                    const Dictionary& properties,
                                                    std::shared_ptr<SV3Tunestack> library,
                                                    const Dictionary* cachedNameOrders = nullptr);
    static std::optional<int64_t> newWithDictionary(const SV3EntityClass& entityClass,
                                                    const Dictionary& properties,
                                                    SV3DatabaseConnection& connection,
                                                    std::shared_ptr<SV3Tunestack> library);

    // The first entity of the class that matches, if any.
    static std::optional<int64_t> anyInLibrary(const SV3EntityClass& entityClass,
                                               std::shared_ptr<SV3Tunestack> library,
                                               SV3PredicatePtr predicate, unsigned options = 0);

private:
    const SV3EntityClass& entityClass_;
    int64_t persistentID_;
    std::shared_ptr<SV3Tunestack> library_;
};

} // namespace platform::medialib
