/*
 * Checks a command table built at compile time and the typed reads of a request body. Each row's
 * number has to equal its position, so a lookup by number gives the row with its handler and
 * entitlement, or null past the end. A typed read gives a value when the key exists and what is
 * stored fits the type asked for, and none otherwise.
 */
#include "platform/tube/CommandTable.h"

#include "platform/tube/CommandRequest.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace platform::tube {
namespace {

int created = 0;
void create() { ++created; }
void list() {}

using Row = CommandRow<void (*)()>;

constexpr auto kCommands = commands<Row>({
    {0, "com.velbin.test.allowed", create},
    {1, nullptr, list},
});
static_assert(kCommands.size() == 2);

// A row out of place does not build: `commands<Row>({{1, nullptr, list}})` fails to compile
// because the check runs while the table is made. The check itself:
constexpr Row kOutOfPlace[] = {{0, nullptr, create}, {2, nullptr, list}};
// The second row has number 2 at index 1, so the check answers false.
static_assert(!CommandTable<Row, 2>::inOrder(kOutOfPlace));

// A daemon's own row type with more columns works the same.
struct FlaggedRow {
    uint64_t number;
    const char* entitlement;
    void (*handler)();
    bool open;
};
constexpr auto kFlagged = commands<FlaggedRow>({{0, nullptr, list, true}});
static_assert(kFlagged[0].open);

TEST(CommandTable, RowsAreFoundByNumber) {
    ASSERT_NE(kCommands.find(0), nullptr);
    // Only create() raises the counter, so a count of 1 shows that row 0 led to its own handler.
    kCommands.find(0)->handler();
    EXPECT_EQ(created, 1);
    EXPECT_STREQ(kCommands.find(0)->entitlement, "com.velbin.test.allowed");
    EXPECT_EQ(kCommands.find(1)->entitlement, nullptr);
    EXPECT_EQ(kCommands.find(2), nullptr);
    // The largest possible number must not wrap round to a valid index.
    EXPECT_EQ(kCommands.find(UINT64_MAX), nullptr);
}

TEST(CommandRequest, TypedAccessorsAnswerNoneForMissingOrOtherTypes) {
    FileDescriptor fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Uuid uuid = Uuid::random();
    // The "uint" entry is 2^63, one past the largest int64, so it fits uint64 but neither int64
    // nor uint32.
    const Dictionary body{
        {"int", int64_t(5)},    {"negative", int64_t(-1)}, {"uint", uint64_t(1) << 63},
        {"bool", true},         {"string", "text"},        {"uuid", uuid},
        {"double", 2.5},        {"null", Value()},         {"fd", fd},
        {"data", Data{1, 2}},
    };
    const CommandRequest request(body);
    auto none = std::nullopt;

    EXPECT_EQ(request.get<uint64_t>("int"), uint64_t(5));
    EXPECT_EQ(request.get<uint64_t>("uint"), uint64_t(1) << 63);
    EXPECT_EQ(request.get<uint64_t>("negative"), none) << "a negative number is no uint64";
    EXPECT_EQ(request.get<uint64_t>("bool"), none);
    EXPECT_EQ(request.get<uint64_t>("double"), none);
    EXPECT_EQ(request.get<uint64_t>("missing"), none);
    EXPECT_EQ(request.get<int64_t>("negative"), int64_t(-1));
    EXPECT_EQ(request.get<int64_t>("uint"), none) << "past int64";
    EXPECT_EQ(request.get<uint32_t>("int"), uint32_t(5));
    EXPECT_EQ(request.get<uint32_t>("uint"), none) << "past uint32";

    EXPECT_EQ(request.get<bool>("bool"), true);
    EXPECT_EQ(request.get<bool>("int"), none) << "a number is no boolean";
    EXPECT_EQ(request.get<std::string>("string"), "text");
    EXPECT_EQ(request.get<std::string>("uuid"), none);
    EXPECT_EQ(request.get<Uuid>("uuid"), uuid);
    EXPECT_EQ(request.get<Uuid>("string"), none) << "a UUID's text is not a UUID";
    EXPECT_EQ(request.get<double>("double"), 2.5);
    // An integer may be read as a double, but the double 2.5 above is not readable as an integer.
    EXPECT_EQ(request.get<double>("int"), 5.0);
    EXPECT_EQ(request.get<Data>("data"), (Data{1, 2}));
    EXPECT_EQ(request.get<Dictionary>("data"), none);

    using MaybeText = std::optional<std::string>;
    // The outer optional tells whether the read worked, the inner one whether the value was null.
    // A stored null is therefore a successful read of an empty text, while a number is a failed
    // read.
    EXPECT_EQ(request.get<MaybeText>("null"), std::optional<MaybeText>(MaybeText()));
    EXPECT_EQ(request.get<MaybeText>("string"), std::optional<MaybeText>("text"));
    EXPECT_EQ(request.get<MaybeText>("int"), none);

    EXPECT_TRUE(request.get<FileDescriptor>("fd"));
    EXPECT_TRUE(request.get<Value>("fd")->isNull()) << "a descriptor is only read as one";
    EXPECT_EQ(request.get<Value>("int"), Value(int64_t(5)));
    // A missing key gives no Value at all, unlike the descriptor above, which gives one that is
    // null.
    EXPECT_EQ(request.get<Value>("missing"), none);
}

} // namespace
} // namespace platform::tube
