#include "containers/codesigning/QRVCodeSigningEntry.h"

#include <gtest/gtest.h>

using crated::QRVCodeSigningEntry;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

Dictionary sampleInfo() {
    return Dictionary{{"com.velbin.Hullkeeper.Entitlements",
                       Value(Dictionary{{"com.velbin.security.system-container", Value(true)}})},
                      {"Other", Value("kept")}};
}

} // namespace

TEST(QRVCodeSigningEntryTest, SerializedDictionaryReadsEachKeyAndDefaultsTheRest) {
    auto onlyInfo = QRVCodeSigningEntry::fromSerializedDictionary(
        Dictionary{{"CodeSigningInfo", Value(sampleInfo())}});
    EXPECT_EQ(onlyInfo.codeSigningInfo(), Value(sampleInfo()));
    EXPECT_FALSE(onlyInfo.childBundleIdentifiers());
    EXPECT_FALSE(onlyInfo.isInvalid() || onlyInfo.isPlaceholder() ||
                 onlyInfo.isRegisteredByCaller());
    EXPECT_EQ(onlyInfo.dataContainerClass(), 0u);

    const uint64_t wide = (uint64_t(1) << 32) + 7;
    auto full = QRVCodeSigningEntry::fromSerializedDictionary(
        Dictionary{{"CodeSigningInfo", Value(sampleInfo())},
                   {"ChildBundleIds", Value(Array{Value("a.plugin")})},
                   {"Invalid", Value(true)},
                   {"Placeholder", Value(1)},
                   {"RegisteredByCaller", Value(false)},
                   {"DataContainerClass", Value(wide)}});
    EXPECT_EQ(full.childBundleIdentifiers(), Value(Array{Value("a.plugin")}));
    EXPECT_TRUE(full.isInvalid());
    EXPECT_TRUE(full.isPlaceholder());
    EXPECT_FALSE(full.isRegisteredByCaller());
    EXPECT_EQ(full.dataContainerClass(), wide);
}

TEST(QRVCodeSigningEntryTest, EqualityAndHash) {
    const QRVCodeSigningEntry blank;
    EXPECT_TRUE(blank.isEqual(QRVCodeSigningEntry()));
    EXPECT_EQ(blank.hash(), 0u);

    auto withChildren = [](Array children) {
        QRVCodeSigningEntry entry(sampleInfo());
        entry.setChildBundleIdentifiers(Value(std::move(children)));
        return entry;
    };
    EXPECT_FALSE(
        withChildren({Value("a"), Value("b")}).isEqual(withChildren({Value("b"), Value("a")})));
    EXPECT_TRUE(withChildren({Value("a")}).isEqual(withChildren({Value("a")})));

    // An absent dictionary is not an empty one.
    EXPECT_FALSE(blank.isEqual(QRVCodeSigningEntry(Dictionary{})));

    QRVCodeSigningEntry class14(sampleInfo(), 14);
    QRVCodeSigningEntry class0(sampleInfo(), 0);
    EXPECT_FALSE(class14.isEqual(class0));
    EXPECT_EQ(class14.hash(), class0.hash() + 16);

    QRVCodeSigningEntry flags(sampleInfo());
    flags.setInvalid(true);
    flags.setPlaceholder(true);
    flags.setRegisteredByCaller(true);
    EXPECT_EQ(flags.hash(), class0.hash() + 2 + 4 + 8);
}

TEST(QRVCodeSigningEntryTest, DescriptionShowsFlagsClassAndContents) {
    QRVCodeSigningEntry entry(Dictionary{{"k", Value("v")}}, 2);
    entry.setPlaceholder(true);
    const std::string text = entry.description();
    EXPECT_EQ(
        text.rfind("<QRVCodeSigningEntry invalid: N, placeholder: Y, regByCaller: N, dataClass: 2, "
                   "childBundles: ",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find("CSinfo: "), std::string::npos) << text;
}
