/*
 * Round-trips objects through JXKeyedArchiver and JXKeyedUnarchiver and checks what is refused on
 * the way. MetadataRecord is the class most tests decode; OtherRecord serves as a wrong class, or
 * borrows the record's class name and writes keys of the wrong kind, so that decoding reaches
 * initWithCoder with bad contents. The archive helper turns a root object into bytes, which a test
 * then decodes, cuts short or rewrites in another format. An object of the wrong class is an
 * error, while a number that is missing or mistyped reads as zero.
 */
#include <gtest/gtest.h>

#include "platform/archiver/ArchiveFormat.h"
#include "platform/archiver/JXArchiveException.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

using namespace platform;
using namespace platform::archiver;

namespace {

// Compares two errors by content, since a decoded error is a new object at another address.
// Follows the underlying errors down until both chains end; chains of different length are
// unequal.
bool sameError(const std::shared_ptr<const Error>& a, const std::shared_ptr<const Error>& b) {
    // Two nulls are equal and one null is not. This also ends the recursion and guards the
    // dereferences below.
    if (!a || !b)
        return !a && !b;
    return a->domain() == b->domain() && a->code() == b->code() &&
           Value(a->userInfo()) == Value(b->userInfo()) &&
           sameError(a->underlyingError(), b->underlyingError());
}

// Shaped like the install record the bundle containers keep: a date, a string, three 32-bit
// numbers and an error with its underlying error.
class MetadataRecord : public JXSecureCoding {
public:
    // The name written into the archive, which differs from the C++ class name. The decoder
    // matches on it, so changing it makes existing archives unreadable as this class.
    static constexpr const char* kClassName = "ZEBundleMetadata";

    std::optional<Date> installDate;
    std::optional<std::string> installBuildVersion;
    uint32_t installType = 0;
    uint32_t placeholderFailureReason = 0;
    std::shared_ptr<const Error> placeholderFailureUnderlyingError;
    uint32_t placeholderFailureUnderlyingErrorSource = 0;

    std::string_view classForCoder() const override { return kClassName; }

    // Writes each field under its own name; initWithCoder has to use the same keys and kinds, or
    // fields come back empty or the decode fails.
    void encodeWithCoder(JXKeyedArchiver& coder) const override {
        // An empty optional writes no key at all, and the decoder takes the missing key as empty
        // again.
        if (installDate)
            coder.encodeObject(Value(*installDate), "installDate");
        if (installBuildVersion)
            coder.encodeObject(Value(*installBuildVersion), "installBuildVersion");
        coder.encodeUInt32(installType, "installType");
        coder.encodeUInt32(placeholderFailureReason, "placeholderFailureReason");
        // Passed on even when null, unlike the optionals above; a null error comes back as null.
        coder.encodeObject(placeholderFailureUnderlyingError, "placeholderFailureUnderlyingError");
        coder.encodeUInt32(placeholderFailureUnderlyingErrorSource,
                           "placeholderFailureUnderlyingErrorSource");
    }

    // Called by the unarchiver to build the object from its keys. The object fields name the class
    // they expect, and another class at that key fails the whole decode; the number fields fall
    // back to zero instead.
    static std::shared_ptr<MetadataRecord> initWithCoder(JXKeyedUnarchiver& coder) {
        auto r = std::make_shared<MetadataRecord>();
        // A null result means the key was absent, so the optional stays empty. Calling asDate on
        // it without the check would read a value that is not there.
        auto date = coder.decodeObjectOfClass(kJXDate, "installDate");
        if (!date.isNull())
            r->installDate = date.value().asDate();
        auto build = coder.decodeObjectOfClass(kJXString, "installBuildVersion");
        if (!build.isNull())
            r->installBuildVersion = build.value().asString();
        r->installType = coder.decodeUInt32ForKey("installType");
        r->placeholderFailureReason = coder.decodeUInt32ForKey("placeholderFailureReason");
        // No null check is needed here: the field is itself a pointer, and null is its empty
        // state.
        r->placeholderFailureUnderlyingError =
            coder.decodeObjectOfClass(kJXError, "placeholderFailureUnderlyingError").error();
        r->placeholderFailureUnderlyingErrorSource =
            coder.decodeUInt32ForKey("placeholderFailureUnderlyingErrorSource");
        return r;
    }

    // The errors go through sameError because comparing the shared pointers would compare
    // addresses, which differ after a decode.
    bool operator==(const MetadataRecord& o) const {
        return installDate == o.installDate && installBuildVersion == o.installBuildVersion &&
               installType == o.installType &&
               placeholderFailureReason == o.placeholderFailureReason &&
               sameError(placeholderFailureUnderlyingError, o.placeholderFailureUnderlyingError) &&
               placeholderFailureUnderlyingErrorSource == o.placeholderFailureUnderlyingErrorSource;
    }
};

// Another coded class, and a writer of the record's class name with keys of other kinds.
class OtherRecord : public JXSecureCoding {
public:
    static constexpr const char* kClassName = "OtherRecord";
    // Run by encodeWithCoder, so a test decides what is written. The default writes no keys.
    std::function<void(JXKeyedArchiver&)> keys = [](JXKeyedArchiver&) {};
    // Given out as the class name in the archive; a test may change it to pose as another class.
    std::string name = kClassName;

    // The view points into name, so the record must outlive its use and name must not change
    // meanwhile.
    std::string_view classForCoder() const override { return name; }
    void encodeWithCoder(JXKeyedArchiver& coder) const override { keys(coder); }
    static std::shared_ptr<OtherRecord> initWithCoder(JXKeyedUnarchiver&) {
        return std::make_shared<OtherRecord>();
    }
};

// Fills every field with a value that is easy to damage: a date with a half second, the largest
// 32-bit number (4294967295, which would turn into -1 if read as signed) and an error that carries
// user info and an underlying error.
std::shared_ptr<MetadataRecord> fullRecord() {
    auto r = std::make_shared<MetadataRecord>();
    r->installDate = Date(788918400.5);
    r->installBuildVersion = "21R5355";
    r->installType = 7;
    r->placeholderFailureReason = 0xFFFFFFFFu;
    auto root = std::make_shared<const Error>(Error::posix(28, "No space left on device"));
    r->placeholderFailureUnderlyingError = std::make_shared<const Error>(
        "ZEInstallerErrorDomain", 130,
        Dictionary{{kErrorDescriptionKey, "Failed to stage"}, {"Path", "/private/var/x"}}, root);
    r->placeholderFailureUnderlyingErrorSource = 2;
    return r;
}

// Reports a failure without stopping the test and then returns empty data, so the decode that
// follows fails as well. The error is read only when the check fails, since the message is built
// only then.
Data archive(const ArchivedObject& root) {
    auto data = JXKeyedArchiver::archivedDataWithRootObject(root);
    EXPECT_TRUE(data.ok()) << data.error().description();
    return data.ok() ? *data : Data{};
}

// Makes bytes whose root claims to be a MetadataRecord but holds just what the callback writes.
// The root class check passes, and the outcome depends on how each key is decoded.
std::shared_ptr<OtherRecord> recordNamedLikeMetadata(std::function<void(JXKeyedArchiver&)> keys) {
    auto r = std::make_shared<OtherRecord>();
    r->name = MetadataRecord::kClassName;
    r->keys = std::move(keys);
    return r;
}

} // namespace

TEST(KeyedArchiver, RecordRoundTripsEqual) {
    // The second record is all defaults, which covers the missing optionals and the null error.
    for (auto record : {fullRecord(), std::make_shared<MetadataRecord>()}) {
        Data bytes = archive(record);
        auto back = JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(bytes);
        ASSERT_TRUE(back.ok()) << back.error().description();
        // A decode can succeed and still hold a null object, as with an archive of null, so the
        // pointer is checked before it is dereferenced.
        ASSERT_TRUE(*back);
        EXPECT_TRUE(**back == *record);
    }
}

TEST(KeyedArchiver, IsABinaryPropertyListNamingTheRootClass) {
    Data bytes = archive(fullRecord());
    PropertyListFormat format;
    auto plist = readPropertyList(bytes, &format);
    ASSERT_TRUE(plist.ok());
    EXPECT_EQ(format, PropertyListFormat::Binary);
    // The top dictionary holds the root object itself under the root key, with the class name
    // stored in it as a plain string.
    const Value* root = plist->find(kTopKey)->find(kJXKeyedArchiveRootObjectKey);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->find(kClassKey)->asString(), "ZEBundleMetadata");
}

TEST(KeyedArchiver, WrongRootClassRaisesAndMakesNoObject) {
    Data bytes = archive(std::make_shared<OtherRecord>());
    auto back = JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(bytes);
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(back.error().domain(), kJXArchiverErrorDomain);
    EXPECT_EQ(back.error().code(), int64_t(JXArchiverError::Exception));
    // The message has to name both the exception and the class that was found, so that a log line
    // is enough to tell what the archive held.
    EXPECT_NE(back.error().localizedDescription().find(JXArchiveException::kName),
              std::string::npos);
    EXPECT_NE(back.error().localizedDescription().find("OtherRecord"), std::string::npos);
}

TEST(KeyedArchiver, MissingOrMistypedNumbersReadZero) {
    // One number key holds a string, one holds an array, and placeholderFailureReason is missing.
    // All three read as 0, so the result equals a default record.
    Data bytes = archive(recordNamedLikeMetadata([](JXKeyedArchiver& c) {
        c.encodeObject(Value("seven"), "installType");
        c.encodeObject(Value(Array{1, 2}), "placeholderFailureUnderlyingErrorSource");
    }));
    auto back = JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(bytes);
    ASSERT_TRUE(back.ok()) << back.error().description();
    ASSERT_TRUE(*back);
    EXPECT_TRUE(**back == MetadataRecord());
}

// The opposite of the number rule: an object field that holds something else raises, and the
// caller gets an error instead of a half-filled record.
TEST(KeyedArchiver, ObjectOfUnexpectedClassAtAKeyRaises) {
    struct Case {
        const char* name;
        std::function<void(JXKeyedArchiver&)> keys;
    };
    const Case cases[] = {
        {"number for the string", [](JXKeyedArchiver& c) { c.encodeUInt32(3, "installBuildVersion"); }},
        {"string for the date", [](JXKeyedArchiver& c) { c.encodeObject(Value("x"), "installDate"); }},
        {"dictionary for the error",
         [](JXKeyedArchiver& c) {
             c.encodeObject(Value(Dictionary{{"a", 1}}), "placeholderFailureUnderlyingError");
         }},
        {"coded object for the error",
         [](JXKeyedArchiver& c) {
             // A properly coded object is refused too if its class is not the one asked for at
             // that key.
             c.encodeObject(std::make_shared<OtherRecord>(), "placeholderFailureUnderlyingError");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data bytes = archive(recordNamedLikeMetadata(c.keys));
        auto back = JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(bytes);
        ASSERT_FALSE(back.ok());
        EXPECT_EQ(back.error().code(), int64_t(JXArchiverError::Exception));
    }
}

TEST(KeyedArchiver, TruncatedOrForeignBytesFail) {
    Data bytes = archive(fullRecord());
    // Tries each proper prefix, from no bytes up to one byte short. A binary property list ends
    // with a trailer that locates its contents, so even the loss of the last byte has to be
    // noticed.
    for (size_t n = 0; n < bytes.size(); ++n) {
        auto back = JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(
            std::span(bytes.data(), n));
        ASSERT_FALSE(back.ok()) << n;
        EXPECT_EQ(back.error().code(), int64_t(JXArchiverError::NotAnArchive)) << n;
    }
    // Well-formed property lists that lack the archive's structure: a dictionary without its keys,
    // an array and a string.
    for (const Value& foreign : {Value(Dictionary{{"a", 1}}), Value(Array{}), Value("root")}) {
        auto plist = writeBinaryPropertyList(foreign);
        auto back = JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(*plist);
        ASSERT_FALSE(back.ok());
        EXPECT_EQ(back.error().code(), int64_t(JXArchiverError::NotAnArchive));
    }
    // The same contents as XML are refused as well; the binary format is part of what makes an
    // archive.
    auto xml = writeXmlPropertyList(*readPropertyList(bytes));
    EXPECT_FALSE(JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(*xml).ok());
}

// Archiving null is not an error. The decode succeeds with a null pointer, so callers have to test
// both the result and the object.
TEST(KeyedArchiver, ArchiveOfNullHasNoRootObject) {
    Data bytes = archive(ArchivedObject());
    auto back = JXKeyedUnarchiver::unarchivedObjectOfClass<MetadataRecord>(bytes);
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(*back);
}

TEST(KeyedArchiver, ValuesKeepTheirKinds) {
    // Covers unsigned, signed, boolean, real, string, data, date, a container within a container,
    // and null as the last element.
    Value values = Array{Value(uint64_t(5)), Value(int64_t(-3)), Value(true), Value(2.5),
                         Value("s"), Value(Data{1, 2}), Value(Date(10)),
                         Value(Dictionary{{"k", Array{}}}), Value()};
    Data bytes = archive(values);
    auto back = JXKeyedUnarchiver::unarchivedObjectOfClasses(propertyListClasses(), bytes);
    ASSERT_TRUE(back.ok()) << back.error().description();
    auto value = back->toValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, values);
    const Array& items = value->asArray();
    // The integers and the boolean are also checked by kind, so 5 has to come back unsigned, -3
    // signed and true as a boolean, not as 1.
    EXPECT_TRUE(items[0].isUInt());
    EXPECT_TRUE(items[1].isInt());
    EXPECT_TRUE(items[2].isBool());
}

TEST(KeyedArchiver, AllowedClassesApplyToContents) {
    // The error sits inside a dictionary, so the class list has to be applied below the root for
    // the second half to fail.
    ArchivedObject::Entries results{{"error", ArchivedObject(Error::posix(5))}};
    Data bytes = archive(ArchivedObject(results));
    const JXClass withErrors[] = {kJXDictionary, kJXError};
    auto back = JXKeyedUnarchiver::unarchivedObjectOfClasses(withErrors, bytes);
    ASSERT_TRUE(back.ok()) << back.error().description();
    ASSERT_TRUE(back->find("error"));
    ASSERT_TRUE(back->find("error")->error());
    EXPECT_EQ(back->find("error")->error()->code(), 5);

    // The root is still an allowed class here; the error under it is what makes the decode fail.
    const JXClass dictionaryOnly[] = {kJXDictionary};
    EXPECT_FALSE(JXKeyedUnarchiver::unarchivedObjectOfClasses(dictionaryOnly, bytes).ok());
}

TEST(KeyedArchiver, UnarchivableValueFailsToEncode) {
    // The pipe is just a source of a real open descriptor, and its write end is not needed. A
    // descriptor has no meaning in stored bytes, so encoding must fail instead of writing its
    // number.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    auto data = JXKeyedArchiver::archivedDataWithRootObject(Value(FileDescriptor(fds[0])));
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().code(), int64_t(JXArchiverError::Exception));
}

TEST(KeyedArchiver, ObjectThatContainsItselfFailsToEncode) {
    auto loop = std::make_shared<OtherRecord>();
    // The callback holds a weak pointer because a shared one would make the record own itself
    // through keys and never be freed. The lock succeeds during encoding, as loop is still alive
    // then.
    std::weak_ptr<OtherRecord> self = loop;
    // Encoding the record runs this callback, which encodes the same record again. Without a check
    // for the cycle the recursion would have no end.
    loop->keys = [self](JXKeyedArchiver& c) { c.encodeObject(self.lock(), "self"); };
    auto data = JXKeyedArchiver::archivedDataWithRootObject(loop);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().code(), int64_t(JXArchiverError::Exception));
}
