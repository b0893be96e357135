/*
 * Turns an object tree into a binary property list. encode picks a form by kind and recurses;
 * errors and coded objects go through encodeKeyed, which opens a dictionary for their keys.
 * scopes_ is the stack of open dictionaries, and encodeObject writes into the innermost, so an
 * object's encodeWithCoder needs only name its keys. Problems are thrown as JXArchiveException and
 * become an Error in archivedDataWithRootObject.
 */
#include "platform/archiver/JXKeyedArchiver.h"

#include "platform/archiver/ArchiveFormat.h"
#include "platform/archiver/JXArchiveException.h"
#include "platform/foundation/PropertyList.h"

namespace platform::archiver {

// Objects that keep encoding objects (a cycle through shared pointers) stop here. As deep as
// the reader reads, so whatever decoded archives again.
static constexpr size_t kMaxEncodeDepth = PropertyListLimits{}.maxDepth;

// The letter records the kind beside the value, so an unsigned 5, tagged "u", can be told from a
// signed 5, tagged "i".
static const char* numberType(const Value& number) {
    switch (number.type()) {
    case Value::Type::Bool: return "b";
    case Value::Type::Int: return "i";
    case Value::Type::UInt: return "u";
    default: return "d";
    }
}

static Value leafObject(const char* className, Value value) {
    return Dictionary{{kClassKey, className}, {kValueKey, std::move(value)}};
}

static Value encodeLeaf(const Value& leaf) {
    switch (leaf.type()) {
    // A null is named by its class alone and has no "$value".
    case Value::Type::Null: return Dictionary{{kClassKey, kJXNullClass}};
    case Value::Type::String: return leafObject(kJXStringClass, leaf);
    case Value::Type::Date: return leafObject(kJXDateClass, leaf);
    case Value::Type::Data: return leafObject(kJXDataClass, leaf);
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::UInt:
    case Value::Type::Double:
        return Dictionary{
            {kClassKey, kJXNumberClass}, {kTypeKey, numberType(leaf)}, {kValueKey, leaf}};
    default:
        // Refused here, so that an unsupported type raises an exception instead of leaving a hole
        // in the archive.
        throw JXArchiveException(std::string("a ") + Value::typeName(leaf.type()) +
                                 " value cannot be archived");
    }
}

Result<Data> JXKeyedArchiver::archivedDataWithRootObject(const ArchivedObject& root) {
    // Declared outside the try because the archiver only points to it, and its contents are moved
    // into the archive after the archiver is gone.
    Dictionary top;
    try {
        JXKeyedArchiver archiver;
        // The bottom scope: the root object lands in it under "root", and encodeObject throws
        // while no scope is open.
        archiver.scopes_.push_back(&top);
        archiver.encodeObject(root, kJXKeyedArchiveRootObjectKey);
    } catch (const JXArchiveException& e) {
        return Error::withDescription(kJXArchiverErrorDomain, int64_t(JXArchiverError::Exception),
                                      e.description());
    }
    Dictionary archive{
        {kArchiverKey, kArchiverName}, {kVersionKey, kVersion}, {kTopKey, std::move(top)}};
    auto bytes = writeBinaryPropertyList(Value(std::move(archive)));
    // The writer's own error is kept as the underlying error.
    if (!bytes)
        return Error(kJXArchiverErrorDomain, int64_t(JXArchiverError::WriteFailed),
                     {{kErrorDescriptionKey, "The archive could not be written."}},
                     std::make_shared<const Error>(bytes.error()));
    return std::move(bytes).value();
}

// Writes into the innermost open scope; a key given twice keeps the later object.
void JXKeyedArchiver::encodeObject(const ArchivedObject& object, std::string_view key) {
    if (scopes_.empty())
        throw JXArchiveException("encodeObject called outside an archive");
    // Encode first: the object may encode keys of its own into a deeper scope.
    Value encoded = encode(object);
    (*scopes_.back())[std::string(key)] = std::move(encoded);
}

void JXKeyedArchiver::encodeUInt32(uint32_t value, std::string_view key) {
    // Widened to 64 bits but still unsigned, so the number is tagged "u".
    encodeObject(Value(uint64_t(value)), key);
}

void JXKeyedArchiver::encodeInt64(int64_t value, std::string_view key) {
    encodeObject(Value(value), key);
}

void JXKeyedArchiver::encodeBool(bool value, std::string_view key) {
    encodeObject(Value(value), key);
}

// Arrays and dictionaries hold their elements by value and open no scope. A cycle can only run
// through shared pointers, whose objects pass the depth check in encodeKeyed.
Value JXKeyedArchiver::encode(const ArchivedObject& object) {
    switch (object.kind()) {
    case ArchivedObject::Kind::Array: {
        Array items;
        items.reserve(object.items().size());
        for (const auto& item : object.items())
            items.push_back(encode(item));
        return Dictionary{{kClassKey, kJXArrayClass}, {kItemsKey, std::move(items)}};
    }
    case ArchivedObject::Kind::Dictionary: {
        Dictionary entries;
        for (const auto& [key, item] : object.entries())
            entries.emplace(key, encode(item));
        return Dictionary{{kClassKey, kJXDictionaryClass}, {kEntriesKey, std::move(entries)}};
    }
    case ArchivedObject::Kind::Error: return encodeError(*object.error());
    case ArchivedObject::Kind::Coded: return encodeCoded(*object.object());
    default: return encodeLeaf(object.value());
    }
}

Value JXKeyedArchiver::encodeCoded(const JXSecureCoding& object) {
    // The object calls back into this archiver, and its keys fall into the scope that encodeKeyed
    // has just opened.
    return encodeKeyed(object.classForCoder(), [&] { object.encodeWithCoder(*this); });
}

// User info is encoded as an ordinary dictionary, so a value in it that cannot be archived fails
// the whole archive. An underlying error comes back here through encodeObject, one scope deeper
// for each link of the chain.
Value JXKeyedArchiver::encodeError(const Error& error) {
    return encodeKeyed(kJXErrorClass, [&] {
        encodeObject(Value(error.domain()), kErrorDomainKey);
        encodeInt64(error.code(), kErrorCodeKey);
        encodeObject(Value(error.userInfo()), kErrorUserInfoKey);
        if (error.underlyingError())
            encodeObject(error.underlyingError(), kJXUnderlyingErrorKey);
    });
}

Value JXKeyedArchiver::encodeKeyed(std::string_view className,
                                   const std::function<void()>& encodeKeys) {
    if (className.empty())
        throw JXArchiveException("an object without a class name cannot be archived");
    // The bottom scope counts, so the root object sees size 1 and an object nested n deep sees n.
    // With a limit of 3, sizes 1 to 3 pass and the fourth level throws.
    if (scopes_.size() > kMaxEncodeDepth)
        throw JXArchiveException("objects nested deeper than " +
                                 std::to_string(kMaxEncodeDepth) + " levels");
    Dictionary keys;
    // The stack holds the address of a local, so it must be popped on each way out of this method.
    scopes_.push_back(&keys);
    try {
        encodeKeys();
    } catch (...) {
        // An encodeWithCoder may catch a nested object's exception and go on; without this pop its
        // next key would be written into a dictionary that no longer exists.
        scopes_.pop_back();
        throw;
    }
    scopes_.pop_back();
    return Dictionary{{kClassKey, std::string(className)}, {kKeysKey, std::move(keys)}};
}

} // namespace platform::archiver
