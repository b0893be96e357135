#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archiver/ArchivedObject.h"
#include "platform/foundation/Result.h"

namespace platform::archiver {

// Writes a keyed archive (layout in ArchiveFormat.h). A coded object's encodeWithCoder gets
// the archiver and encodes its keys into the object being written.
class JXKeyedArchiver {
public:
    // The archive's bytes with `root` under the root key. Secure coding is always on: every
    // object names its class. A failure (an exception of the archiver included) is an error
    // of kJXArchiverErrorDomain.
    static Result<Data> archivedDataWithRootObject(const ArchivedObject& root);

    void encodeObject(const ArchivedObject& object, std::string_view key);
    void encodeUInt32(uint32_t value, std::string_view key);
    void encodeInt64(int64_t value, std::string_view key);
    void encodeBool(bool value, std::string_view key);

private:
    JXKeyedArchiver() = default;

    Value encode(const ArchivedObject& object);
    Value encodeCoded(const JXSecureCoding& object);
    Value encodeError(const Error& error);
    Value encodeKeyed(std::string_view className, const std::function<void()>& encodeKeys);

    std::vector<Dictionary*> scopes_; // the key dictionaries being filled, innermost last
};

} // namespace platform::archiver
