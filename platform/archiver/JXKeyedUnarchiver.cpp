#include "platform/archiver/JXKeyedUnarchiver.h"

#include <algorithm>

#include "platform/archiver/ArchiveFormat.h"
#include "platform/archiver/JXArchiveException.h"
#include "platform/foundation/PropertyList.h"

namespace platform::archiver {

namespace {

// Keeps the key dictionary of the object being made current while its maker runs.
class ScopeGuard {
public:
    ScopeGuard(std::vector<const Dictionary*>& scopes, const Dictionary& keys) : scopes_(scopes) {
        scopes_.push_back(&keys);
    }
    ~ScopeGuard() { scopes_.pop_back(); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    std::vector<const Dictionary*>& scopes_;
};

} // namespace

static Error notAnArchive(const std::string& why, std::shared_ptr<const Error> underlying = {}) {
    return Error(kJXArchiverErrorDomain, int64_t(JXArchiverError::NotAnArchive),
                 {{kErrorDescriptionKey, "The data is not a keyed archive: " + why + "."}},
                 std::move(underlying));
}

static const Value* member(const Dictionary& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

static const Dictionary& memberDictionary(const Dictionary& object, const char* key,
                                          std::string_view className) {
    const Value* v = member(object, key);
    if (!v || !v->isDictionary())
        throw JXArchiveException("malformed " + std::string(className) + " object: no " + key);
    return v->asDictionary();
}

static const JXClass* findClass(std::span<const JXClass> classes, std::string_view name) {
    auto it = std::find_if(classes.begin(), classes.end(),
                           [&](const JXClass& c) { return c.name == name; });
    return it == classes.end() ? nullptr : &*it;
}

static const Dictionary* topOf(const Value& archive) {
    if (!archive.isDictionary())
        return nullptr;
    const Value* archiver = archive.find(kArchiverKey);
    const Value* version = archive.find(kVersionKey);
    const Value* top = archive.find(kTopKey);
    if (!archiver || !archiver->isString() || archiver->asString() != kArchiverName)
        return nullptr;
    if (!version || !version->isInteger() || version->asInt() != kVersion)
        return nullptr;
    if (!top || !top->isDictionary())
        return nullptr;
    return &top->asDictionary();
}

Result<ArchivedObject> JXKeyedUnarchiver::unarchivedObjectOfClasses(
    std::span<const JXClass> classes, std::span<const uint8_t> data) {
    auto plist = readBinaryPropertyList(data);
    if (!plist)
        return notAnArchive("unreadable property list",
                            std::make_shared<const Error>(plist.error()));
    const Dictionary* top = topOf(*plist);
    if (!top)
        return notAnArchive("no " + std::string(kArchiverName) + " layout");
    try {
        JXKeyedUnarchiver unarchiver;
        ScopeGuard scope(unarchiver.scopes_, *top);
        return unarchiver.decodeObjectOfClasses(classes, kJXKeyedArchiveRootObjectKey);
    } catch (const JXArchiveException& e) {
        return Error::withDescription(kJXArchiverErrorDomain, int64_t(JXArchiverError::Exception),
                                      e.description());
    }
}

const Value* JXKeyedUnarchiver::lookup(std::string_view key) const {
    if (scopes_.empty())
        throw JXArchiveException("decode called outside an archive");
    auto it = scopes_.back()->find(std::string(key));
    return it == scopes_.back()->end() ? nullptr : &it->second;
}

bool JXKeyedUnarchiver::containsValueForKey(std::string_view key) const {
    return lookup(key) != nullptr;
}

ArchivedObject JXKeyedUnarchiver::decodeObjectOfClass(const JXClass& cls, std::string_view key) {
    return decodeObjectOfClasses(std::span(&cls, 1), key);
}

ArchivedObject JXKeyedUnarchiver::decodeObjectOfClasses(std::span<const JXClass> classes,
                                                        std::string_view key) {
    const Value* encoded = lookup(key);
    if (!encoded)
        return {};
    try {
        return decode(*encoded, classes);
    } catch (const JXArchiveException& e) {
        throw JXArchiveException("key '" + std::string(key) + "': " + e.reason());
    }
}

ArchivedObject JXKeyedUnarchiver::decode(const Value& encoded, std::span<const JXClass> classes) {
    if (!encoded.isDictionary())
        throw JXArchiveException("an archived object is not a dictionary");
    const Dictionary& object = encoded.asDictionary();
    const Value* className = member(object, kClassKey);
    if (!className || !className->isString())
        throw JXArchiveException("an archived object names no class");
    const std::string& name = className->asString();
    // The null object stands for "no object", which every decode accepts.
    if (name == kJXNullClass)
        return {};
    const JXClass* cls = findClass(classes, name);
    if (!cls)
        throw JXArchiveException("value of unexpected class '" + name + "'; allowed classes are " +
                                 describeClasses(classes));
    if (name == kJXNumberClass)
        return decodeNumber(object);
    if (name == kJXStringClass)
        return decodeLeaf(object, Value::Type::String);
    if (name == kJXDateClass)
        return decodeLeaf(object, Value::Type::Date);
    if (name == kJXDataClass)
        return decodeLeaf(object, Value::Type::Data);
    if (name == kJXArrayClass)
        return decodeArray(object, classes);
    if (name == kJXDictionaryClass)
        return decodeDictionary(object, classes);
    if (name == kJXErrorClass)
        return decodeError(object);
    return decodeCoded(object, *cls);
}

ArchivedObject JXKeyedUnarchiver::decodeNumber(const Dictionary& object) {
    const Value* type = member(object, kTypeKey);
    const Value* value = member(object, kValueKey);
    if (type && type->isString() && value) {
        const std::string& t = type->asString();
        if (t == "b" && value->isBool())
            return *value;
        if (t == "i" && value->isInteger())
            return Value(value->asInt());
        if (t == "u" && (value->isUInt() || (value->isInt() && value->asInt() >= 0)))
            return Value(value->asUInt());
        if (t == "d" && value->isDouble())
            return *value;
    }
    throw JXArchiveException("malformed JXNumber object");
}

ArchivedObject JXKeyedUnarchiver::decodeLeaf(const Dictionary& object, Value::Type type) {
    const Value* value = member(object, kValueKey);
    if (!value || value->type() != type)
        throw JXArchiveException(std::string("malformed ") + Value::typeName(type) + " object");
    return *value;
}

ArchivedObject JXKeyedUnarchiver::decodeArray(const Dictionary& object,
                                              std::span<const JXClass> classes) {
    const Value* items = member(object, kItemsKey);
    if (!items || !items->isArray())
        throw JXArchiveException("malformed JXArray object");
    ArchivedObject::Items out;
    out.reserve(items->count());
    for (const auto& item : items->asArray())
        out.push_back(decode(item, classes));
    return out;
}

ArchivedObject JXKeyedUnarchiver::decodeDictionary(const Dictionary& object,
                                                   std::span<const JXClass> classes) {
    ArchivedObject::Entries out;
    for (const auto& [key, item] : memberDictionary(object, kEntriesKey, kJXDictionaryClass))
        out.emplace(key, decode(item, classes));
    return out;
}

ArchivedObject JXKeyedUnarchiver::decodeError(const Dictionary& object) {
    ScopeGuard scope(scopes_, memberDictionary(object, kKeysKey, kJXErrorClass));
    Value domain = decodeObjectOfClass(kJXString, kErrorDomainKey).value();
    int64_t code = decodeInt64ForKey(kErrorCodeKey);
    ArchivedObject info = decodeObjectOfClasses(propertyListClasses(), kErrorUserInfoKey);
    auto userInfo = info.toValue();
    auto underlying = decodeObjectOfClass(kJXError, kJXUnderlyingErrorKey).error();
    return Error(domain.isString() ? domain.asString() : std::string(), code,
                 userInfo && userInfo->isDictionary() ? userInfo->asDictionary() : Dictionary{},
                 std::move(underlying));
}

ArchivedObject JXKeyedUnarchiver::decodeCoded(const Dictionary& object, const JXClass& cls) {
    if (!cls.make)
        throw JXArchiveException("class '" + std::string(cls.name) + "' cannot be decoded");
    ScopeGuard scope(scopes_, memberDictionary(object, kKeysKey, cls.name));
    return cls.make(*this);
}

const Value* JXKeyedUnarchiver::numberAt(std::string_view key) const {
    const Value* encoded = lookup(key);
    if (!encoded || !encoded->isDictionary())
        return nullptr;
    const Value* className = encoded->find(kClassKey);
    const Value* value = encoded->find(kValueKey);
    if (!className || !className->isString() || className->asString() != kJXNumberClass)
        return nullptr;
    return value && value->isNumber() ? value : nullptr;
}

// A number as a 64-bit integer: unsigned ones wrap, doubles truncate, and a double no integer
// can hold (NaN, out of range) reads 0 instead of being converted with undefined behaviour.
static int64_t integerOf(const Value* number) {
    if (!number)
        return 0;
    if (number->isUInt())
        return int64_t(number->asUInt());
    if (!number->isDouble())
        return number->asInt();
    double d = number->asDouble();
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
        return 0;
    return int64_t(d);
}

uint32_t JXKeyedUnarchiver::decodeUInt32ForKey(std::string_view key) const {
    return uint32_t(integerOf(numberAt(key)));
}

int64_t JXKeyedUnarchiver::decodeInt64ForKey(std::string_view key) const {
    return integerOf(numberAt(key));
}

bool JXKeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
    const Value* number = numberAt(key);
    if (number && number->isDouble())
        return number->asDouble() != 0;
    return integerOf(number) != 0;
}

} // namespace platform::archiver
