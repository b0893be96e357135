#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archiver/ArchivedObject.h"
#include "platform/archiver/JXClass.h"
#include "platform/foundation/Result.h"

namespace platform::archiver {

// Reads a keyed archive with secure coding: every decode names the class (or the classes) it
// accepts, and an object of another class raises JXArchiveException instead of being made.
// The entry points catch that exception and answer an error of kJXArchiverErrorDomain:
// NotAnArchive when the bytes are no archive (no unarchiver could be made), Exception with
// the exception's description otherwise. An archive without a root object answers null.
class JXKeyedUnarchiver {
public:
    template <class T>
    static Result<std::shared_ptr<T>> unarchivedObjectOfClass(std::span<const uint8_t> data) {
        const JXClass cls = jxClass<T>();
        auto root = unarchivedObjectOfClasses(std::span(&cls, 1), data);
        if (!root)
            return root.error();
        return root->template objectAs<T>();
    }
    static Result<ArchivedObject> unarchivedObjectOfClasses(std::span<const JXClass> classes,
                                                            std::span<const uint8_t> data);

    // For initWithCoder. A missing key, or the null object, decodes as null whatever the classes.
    template <class T> std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        const JXClass cls = jxClass<T>();
        return decodeObjectOfClasses(std::span(&cls, 1), key).template objectAs<T>();
    }
    ArchivedObject decodeObjectOfClass(const JXClass& cls, std::string_view key);
    // The classes apply to the contents of arrays and dictionaries too.
    ArchivedObject decodeObjectOfClasses(std::span<const JXClass> classes, std::string_view key);
    bool containsValueForKey(std::string_view key) const;

    // Numbers: a missing key or anything but a number reads 0 (false).
    uint32_t decodeUInt32ForKey(std::string_view key) const;
    int64_t decodeInt64ForKey(std::string_view key) const;
    bool decodeBoolForKey(std::string_view key) const;

private:
    JXKeyedUnarchiver() = default;

    const Value* lookup(std::string_view key) const;
    const Value* numberAt(std::string_view key) const;
    ArchivedObject decode(const Value& encoded, std::span<const JXClass> classes);
    ArchivedObject decodeNumber(const Dictionary& object);
    ArchivedObject decodeLeaf(const Dictionary& object, Value::Type type);
    ArchivedObject decodeArray(const Dictionary& object, std::span<const JXClass> classes);
    ArchivedObject decodeDictionary(const Dictionary& object, std::span<const JXClass> classes);
    ArchivedObject decodeError(const Dictionary& object);
    ArchivedObject decodeCoded(const Dictionary& object, const JXClass& cls);

    std::vector<const Dictionary*> scopes_; // key dictionaries of the objects being made
};

} // namespace platform::archiver
