// The small store on files of its own: values, restarts, and files that are not ours.
#include "calendarsync/JAVTinyStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <fstream>

namespace storetest {
namespace {

using platform::Value;

class JAVTinyStoreTest : public NoPairingTest {
protected:
    std::string path() const { return root_.file("tinyStore.plist"); }
    std::shared_ptr<JAVTinyStore> open() { return JAVTinyStore::initWithPath(path()); }
    // The temporary stream closes at the end of the statement, so the bytes are in the file when
    // this returns. Earlier contents are replaced.
    void writeFile(const std::string& bytes) { std::ofstream(path(), std::ios::binary) << bytes; }
    // An unreadable file gives an empty Value, so callers assert isDictionary() before they look
    // up a key.
    Value onDisk() const {
        auto v = platform::readPropertyListFile(path());
        return v.ok() ? *v : Value();
    }
};

// Keys that were never set answer with the caller's default, whatever its type, including an empty
// Value.
TEST_F(JAVTinyStoreTest, ValuesSurviveARestartAndEachTypeReadsAsItsCallerAsks) {
    auto store = open();
    EXPECT_EQ(
        store->getIntegerValueForKey("com.velbin.agendakitsync.changeobserver.sequencenumber", -1),
        -1);
    EXPECT_EQ(store->getDoubleValueForKey("FullEstRate", 1.0), 1.0);
    EXPECT_EQ(store->getStringValueForKey("taskCalendarId", Value()), Value());

    store->setIntegerValue(5, "FaultCount");
    EXPECT_EQ(store->getIntegerValueForKey("FaultCount", 0), 5)
        << "a getter sees the set before it";
    store->setDoubleValue(0.25, "DeltaEstRate");
    store->setStringValue("CAL-1", "taskCalendarId");
    store->flush();
    // The flush comes before the reference is dropped, so the second store opens a file that
    // already holds the three values.
    store.reset();

    auto again = open();
    EXPECT_EQ(again->getIntegerValueForKey("FaultCount", 0), 5);
    EXPECT_EQ(again->getDoubleValueForKey("DeltaEstRate", 1.0), 0.25);
    EXPECT_EQ(again->getStringValueForKey("taskCalendarId", Value()), Value("CAL-1"));
    // A number under the string getter is the number itself.
    EXPECT_EQ(again->getStringValueForKey("FaultCount", Value()), Value(int64_t(5)));

    // Setting nullopt removes the key: the getter falls back to its default, and after the flush
    // the file has no entry for it either.
    again->setStringValue(std::nullopt, "taskCalendarId");
    EXPECT_EQ(again->getStringValueForKey("taskCalendarId", Value("none")), Value("none"));
    again->flush();
    ASSERT_TRUE(onDisk().isDictionary());
    EXPECT_EQ(onDisk().asDictionary().count("taskCalendarId"), 0u);
}

TEST_F(JAVTinyStoreTest, WrittenAsABinaryPropertyList) {
    auto store = open();
    store->setIntegerValue(1, "heardFromPhone");
    store->flush();
    auto bytes = platform::readFile(path());
    ASSERT_TRUE(bytes.ok());
    // These eight characters open every binary property list of this version; an XML one would
    // begin differently.
    EXPECT_EQ(bytes->substr(0, 8), "bplist00");
}

// Files that are not what the store writes start it empty, with one log line, and the next
// change writes a valid file.
TEST_F(JAVTinyStoreTest, AFileThatIsNotOursStartsEmptyAndIsReplacedAtTheNextChange) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    // A well-formed property list whose root is an array: it parses, but the store needs a
    // dictionary. Its bytes may include zeros, so the case below copies it by iterators and not as
    // a C string.
    auto arrayRoot = platform::writeBinaryPropertyList(Value(platform::Array{Value(1)}));
    ASSERT_TRUE(arrayRoot.ok());
    // An empty file is reported as a failed read, the others as a failed parse, hence the two
    // messages.
    const Case cases[] = {
        {"text", "this is not a property list", "propertyListWithData gave us nothing"},
        {"truncated binary", "bplist00\x01\x02", "propertyListWithData gave us nothing"},
        {"array root", std::string(arrayRoot->begin(), arrayRoot->end()),
         "propertyListWithData gave us nothing"},
        {"empty", "", "dataWithContentsOfFile gave us nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        // Three cases log the same message, so the count of one holds only if each starts with an
        // empty log.
        log_.clear();
        auto store = open();
        // Getting the default 7 shows that the store came up empty.
        EXPECT_EQ(store->getIntegerValueForKey("FaultCount", 7), 7);
        EXPECT_EQ(log_.count(c.logged), 1u);
        store->setIntegerValue(2, "FaultCount");
        store->flush();
        ASSERT_TRUE(onDisk().isDictionary());
        EXPECT_EQ(onDisk().asDictionary().at("FaultCount"), Value(int64_t(2)));
    }
}

// A wrong type is neither converted nor treated as a damaged file: the string "five" under the
// integer getter gives the default 3, and an array under the double getter gives 0.
TEST_F(JAVTinyStoreTest, ValuesOfAnotherTypeInTheFileReadAsTheDefault) {
    auto bytes = platform::writeBinaryPropertyList(Value(platform::Dictionary{
        {"FaultCount", Value("five")}, {"windowStart", Value(platform::Array{})}}));
    ASSERT_TRUE(bytes.ok());
    writeFile(std::string(bytes->begin(), bytes->end()));
    auto store = open();
    EXPECT_EQ(store->getIntegerValueForKey("FaultCount", 3), 3);
    EXPECT_EQ(store->getDoubleValueForKey("windowStart", 0), 0);
}

// Each set tries its own save, so two sets leave two error lines even though both are for one key.
// The flush comes first so that both attempts are over when the lines are counted. The value in
// memory is unaffected by the failures.
TEST_F(JAVTinyStoreTest, WithoutAPathTheStoreWorksInMemoryAndEachSaveFails) {
    auto store = JAVTinyStore::initWithPath(std::nullopt);
    store->setIntegerValue(4, "FaultCount");
    store->setIntegerValue(5, "FaultCount");
    EXPECT_EQ(store->getIntegerValueForKey("FaultCount", 0), 5);
    store->flush();
    EXPECT_EQ(log_.count("Error writing out plist"), 2u);
}

} // namespace
} // namespace storetest
