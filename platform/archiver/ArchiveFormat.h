#pragma once

// Our keyed-archive layout, inside a binary property list:
//   { "$archiver": "JXKeyedArchiver", "$version": 1, "$top": { "root": <object> } }
// Every object is a dictionary naming its class under "$class":
//   JXNull                                       nothing else
//   JXNumber      "$type" b|i|u|d, "$value"      the kind survives small unsigned numbers
//   JXString, JXDate, JXData   "$value"
//   JXArray       "$items": [object, ...]
//   JXDictionary  "$entries": { string key: object }
//   JXError and coded classes  "$keys": { key: object }
// Objects nest instead of referring to each other, so an archive holds no cycles.

#include <cstdint>

namespace platform::archiver {

inline constexpr const char* kJXKeyedArchiveRootObjectKey = "root";

inline constexpr const char* kArchiverKey = "$archiver";
inline constexpr const char* kArchiverName = "JXKeyedArchiver";
inline constexpr const char* kVersionKey = "$version";
inline constexpr int64_t kVersion = 1;
inline constexpr const char* kTopKey = "$top";

inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kTypeKey = "$type";
inline constexpr const char* kValueKey = "$value";
inline constexpr const char* kItemsKey = "$items";
inline constexpr const char* kEntriesKey = "$entries";
inline constexpr const char* kKeysKey = "$keys";

inline constexpr const char* kJXNullClass = "JXNull";
inline constexpr const char* kJXNumberClass = "JXNumber";
inline constexpr const char* kJXStringClass = "JXString";
inline constexpr const char* kJXDateClass = "JXDate";
inline constexpr const char* kJXDataClass = "JXData";
inline constexpr const char* kJXArrayClass = "JXArray";
inline constexpr const char* kJXDictionaryClass = "JXDictionary";
inline constexpr const char* kJXErrorClass = "JXError";

// Keys of an archived error.
inline constexpr const char* kErrorDomainKey = "domain";
inline constexpr const char* kErrorCodeKey = "code";
inline constexpr const char* kErrorUserInfoKey = "userInfo";
inline constexpr const char* kJXUnderlyingErrorKey = "JXUnderlyingErrorKey";

// Errors of the archiver's entry points.
inline constexpr const char* kJXArchiverErrorDomain = "JXArchiverErrorDomain";
enum class JXArchiverError : int64_t {
    NotAnArchive = 1, // the bytes are no keyed archive: no unarchiver could be made
    Exception = 2,    // the coder raised while decoding or encoding; the description says why
    WriteFailed = 3,  // the property-list writer refused the archive
};

} // namespace platform::archiver
