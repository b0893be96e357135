#include "platform/medialib/SV3ImportItem.h"

#include "platform/medialib/SV3ImportPropertyCatalogue.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform;
using namespace platform::medialib;

namespace {

// Replaces every slot and notes which one ran.
class RecordingItem : public SV3ImportItem {
public:
    explicit RecordingItem(std::vector<std::string>& log) : log_(log) {}
    ~RecordingItem() override { log_.push_back("destructor"); }
    bool isValid() override {
        note("isValid");
        return true;
    }
    SV3ImportValue getStringValue(SVImportPropertyKey) const override {
        note("getStringValue");
        return SV3ImportValue{true, "s"};
    }
    int64_t getIntegerValue(SVImportPropertyKey) const override {
        note("getIntegerValue");
        return 0x808;
    }
    float getFloatValue(SVImportPropertyKey) const override {
        note("getFloatValue");
        return 1.5f;
    }
    SV3CPPDataRef getDataValue(SVImportPropertyKey) const override {
        note("getDataValue");
        return nullptr;
    }
    bool hasValue(SVImportPropertyKey) const override {
        note("hasValue");
        return true;
    }
    std::string getDescription() const override {
        note("getDescription");
        return "d";
    }
    std::string getDetailedDescription() const override {
        note("getDetailedDescription");
        return "dd";
    }
    std::vector<int64_t> getSourceIdentifiers(bool*) const override {
        note("getSourceIdentifiers");
        return {};
    }
    std::vector<SV3PredicatePtr> getDeduplicationPredicates() const override {
        note("getDeduplicationPredicates");
        return {};
    }
    std::vector<SV3OrderingTerm> getDeduplicationOrderingTerms() const override {
        note("getDeduplicationOrderingTerms");
        return {};
    }
    bool canInsertIntoPurchasedPlaylist() const override {
        note("canInsertIntoPurchasedPlaylist");
        return true;
    }
    bool onlyRequiresItemStoreDataSource() const override {
        note("onlyRequiresItemStoreDataSource");
        return true;
    }
    void logPropertiesToStream(SVImportPropertyKey, std::ostringstream&) const override {
        note("logPropertiesToStream");
    }

private:
    void note(const char* slot) const { log_.push_back(slot); }
    std::vector<std::string>& log_;
};

TEST(SV3ImportItemTest, EverySlotReachesTheReplacingClassInOrder) {
    std::vector<std::string> log;
    {
        std::shared_ptr<SV3ImportItem> item = std::make_shared<RecordingItem>(log);
        std::ostringstream stream;
        bool flag = false;
        item->isValid();
        item->getStringValue(1);
        item->getIntegerValue(1);
        item->getFloatValue(1);
        item->getDataValue(1);
        item->hasValue(1);
        item->getDescription();
        item->getDetailedDescription();
        item->getSourceIdentifiers(&flag);
        item->getDeduplicationPredicates();
        item->getDeduplicationOrderingTerms();
        item->canInsertIntoPurchasedPlaylist();
        item->onlyRequiresItemStoreDataSource();
        item->logPropertiesToStream(1, stream);
        EXPECT_EQ(item->getSanitizedMediaType(), 0x808u) << "goes through the replaced getter";
    }
    const std::vector<std::string> expected = {"isValid",
                                               "getStringValue",
                                               "getIntegerValue",
                                               "getFloatValue",
                                               "getDataValue",
                                               "hasValue",
                                               "getDescription",
                                               "getDetailedDescription",
                                               "getSourceIdentifiers",
                                               "getDeduplicationPredicates",
                                               "getDeduplicationOrderingTerms",
                                               "canInsertIntoPurchasedPlaylist",
                                               "onlyRequiresItemStoreDataSource",
                                               "logPropertiesToStream",
                                               "getIntegerValue",
                                               "destructor"};
    EXPECT_EQ(log, expected);
}

TEST(SV3ImportItemTest, TheFrameworksAnswersAreNoValue) {
    SV3ImportItem item;
    bool flag = true;
    EXPECT_TRUE(item.isValid());
    EXPECT_FALSE(item.getStringValue(0x2000001).hasValue);
    EXPECT_EQ(item.getIntegerValue(0x2000006), 0);
    EXPECT_EQ(item.getFloatValue(0x2000005), 0.0f);
    EXPECT_FALSE(item.getDataValue(0x8000001));
    EXPECT_FALSE(item.hasValue(0x2000001));
    EXPECT_EQ(item.getSourceIdentifiers(&flag), std::vector<int64_t>(7, 0));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(item.getDeduplicationPredicates().empty()) << "no persistent id yet";
    item.setPersistentID(5);
    EXPECT_EQ(item.getDeduplicationPredicates().size(), 1u);
    EXPECT_NE(item.getDetailedDescription().find(" pid=5"), std::string::npos);
    EXPECT_TRUE(item.isCompleteItem());
    EXPECT_FALSE(item.isLibraryOwned());
    EXPECT_FALSE(item.isUpdate());
    std::ostringstream stream;
    item.logPropertiesToStream(0x2000001, stream);
    EXPECT_EQ(stream.str(), "0x2000001=<none>");
}

TEST(SV3ImportItemTest, DataOwnsACopyOnlyWhenAsked) {
    std::vector<uint8_t> storage = {1, 2, 3};
    auto copied = SV3MakeCPPData(storage.data(), storage.size(), true);
    auto borrowed = SV3MakeCPPData(storage.data(), storage.size(), false);
    storage[0] = 9;
    EXPECT_TRUE(copied->ownsCopy());
    EXPECT_EQ(copied->toVector(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(borrowed->ownsCopy());
    EXPECT_EQ(borrowed->bytes(), storage.data());
    EXPECT_EQ(borrowed->toVector(), (std::vector<uint8_t>{9, 2, 3}));
    EXPECT_EQ(SV3MakeCPPData(nullptr, 4, true)->length(), 0u);
}

TEST(SV3ImportItemTest, LibraryTimeCountsFrom2001AndZeroStaysZero) {
    const struct {
        int64_t unix;
        int64_t library;
    } cases[] = {{0, 0}, {978307200, 0}, {978307201, 1}, {978307199, -1}, {1700000000, 721692800}};
    for (const auto& c : cases)
        EXPECT_EQ(SV3LibraryTimeFromUnixTime(c.unix), c.library) << c.unix;
}

// Every stored key lands in a column the schema has, and no key is both stored and ignored.
class SV3ImportPropertyCatalogueTest : public medialibtest::LibraryFixture {};

TEST_F(SV3ImportPropertyCatalogueTest, EveryRowNamesARealColumnAndEveryKeyIsListedOnce) {
    std::set<SVImportPropertyKey> seen;
    SVImportPropertyKey previous = 0;
    for (const auto& row : SV3ImportPropertyCatalogue::rows()) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.key);
        EXPECT_GT(row.key, previous) << "rows are looked up by binary search";
        previous = row.key;
        EXPECT_TRUE(seen.insert(row.key).second);
        EXPECT_EQ(SV3ImportPropertyCatalogue::rowForKey(row.key), &row);
        EXPECT_FALSE(SV3ImportPropertyCatalogue::isIgnored(row.key));
        EXPECT_EQ(row.entity == SV3ImportEntity::Track, SVImportPropertyKeyIsTrackKey(row.key));
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM pragma_table_info('") + row.table +
                        "') WHERE name = '" + row.column + "'"),
                  1);
    }
    previous = 0;
    for (SVImportPropertyKey key : SV3ImportPropertyCatalogue::ignoredKeys()) {
        EXPECT_GT(key, previous);
        previous = key;
        EXPECT_TRUE(seen.insert(key).second) << std::hex << key;
        EXPECT_TRUE(SV3ImportPropertyCatalogue::isIgnored(key));
    }
    EXPECT_EQ(SV3ImportPropertyCatalogue::rowForKey(0xB000001), nullptr);
    EXPECT_EQ(SV3ImportPropertyCatalogue::rowForKey(0x0E000001), nullptr);
}

} // namespace
