/*
 * Writes payloads with the payload writer, parses the bytes back into a tree of elements and
 * compares that tree with what went in. A payload is built in a fixed nesting: a section holds a
 * listing, the listing holds entries, and deletions follow the closed listing inside the same
 * section. The writer's lower-level raw writer adds items that have no property key, straight into
 * an entry that was left open. The delegate at the top rebuilds the nesting from the parser's
 * callbacks, so a container closed too early or too late shows up as an element in the wrong
 * place.
 */
#include "platform/medialib/SV3QTAPPayloadWriter.h"

#include "platform/medialib/SV3ImportConversions.h"
#include "platform/qtap/QTAPCode.h"
#include "platform/qtap/QTAPElement.h"
#include "platform/qtap/QTAPParser.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace platform;
using namespace platform::medialib;
using QTAP::Element;
using QTAP::QTAPCode;

namespace {

// Builds the whole payload under one synthetic root, with the import's container codes.
class TreeBuilder : public QTAP::ParserDelegate {
public:
    std::shared_ptr<Element> root = Element::container(0);

    // The answer decides whether an element is opened as a container or delivered as a leaf. A
    // test that nests items under another container code has to add it to the set, or its children
    // will not appear in the tree.
    bool isContainerCode(uint32_t code) override { return kContainers.count(code) != 0; }
    // Attaches the new container to the open one before stepping into it, so that didEndContainer
    // can find its way back through parent().
    void didBeginContainer(uint32_t code) override {
        auto element = Element::container(code);
        current_->appendChildElement(element);
        current_ = element;
    }
    void didParseElement(uint32_t code, const uint8_t* bytes, uint32_t length) override {
        current_->appendChildElement(Element::leaf(code, bytes, length));
    }
    void didEndContainer(uint32_t) override { current_ = current_->parent(); }

private:
    inline static const std::set<uint32_t> kContainers = {
        QTAPCode("adbs"), QTAPCode("aply"), QTAPCode("mlcl"), QTAPCode("mudl"), QTAPCode("mlit"),
        QTAPCode("apso"), QTAPCode("aeGS"), QTAPCode("aefl"), QTAPCode("aeif"), QTAPCode("ajsR")};
    // Members are initialized in declaration order, so this has to stay below root; above it, it
    // would copy a pointer that is not yet constructed.
    std::shared_ptr<Element> current_ = root;
};

std::shared_ptr<Element> parse(const std::vector<uint8_t>& payload) {
    std::istringstream stream(std::string(payload.begin(), payload.end()));
    QTAP::Parser parser(stream);
    auto builder = std::make_shared<TreeBuilder>();
    parser.setDelegate(builder);
    // A non-fatal check, as the fatal kind cannot be used in a function that returns a value. The
    // root comes back even after a failed parse, which is why callers assert on the elements they
    // look up.
    EXPECT_EQ(parser.parse(), QTAP::Parser::Finished);
    return builder->root;
}

// Gathers repeated elements in payload order, for codes such as mlit and miid that occur many
// times under one parent.
std::vector<std::shared_ptr<Element>> childrenWithCode(const Element& parent, uint32_t code) {
    std::vector<std::shared_ptr<Element>> out;
    for (const auto& child : parent.childElements())
        if (child->code() == code)
            out.push_back(child);
    return out;
}

TEST(SV3QTAPPayloadWriterTest, EveryKeyAndItemCodeReadsBackUnderItsCode) {
    std::vector<SV3QTAPProperty> properties(SV3QTAPCodeTable().size());
    for (size_t i = 0; i < properties.size(); ++i) {
        properties[i].key = SV3QTAPCodeTable()[i].key;
        // The value depends on the key, so two properties written under each other's codes would
        // be noticed: key 0x2000001 is 33554433 and gets -100663299. The negative sign also checks
        // that integers are read back as signed. Keys that carry strings elsewhere get integers
        // here too, so the type of the value selects the encoding, not the key.
        properties[i].value = int64_t(properties[i].key) * -3;
    }
    // Item codes no property key maps to, which fixtures write directly.
    const uint32_t rawCodes[] = {
        QTAPCode("assz"), QTAPCode("aeND"), QTAPCode("aeCR"), QTAPCode("aePD"),
        QTAPCode("ajPE"), QTAPCode("aePs"), QTAPCode("aePr"), QTAPCode("aePS"),
        QTAPCode("aeCa"), QTAPCode("aeCT"), QTAPCode("mavl"), QTAPCode("aeRp"),
        QTAPCode("aeRP"), QTAPCode("ajpo"), QTAPCode("mild"), QTAPCode("aeAi")};
    SV3QTAPPayloadWriter writer;
    writer.beginSection(QTAPCode("adbs"), 1, 1);
    writer.beginListing();
    // The final true leaves the entry container open for the raw writes, which makes the
    // endContainer call after them necessary before the listing can end.
    writer.addEntry(properties, {}, true);
    for (const uint32_t code : rawCodes)
        writer.writer().writeInteger(code, code, 4);
    writer.writer().endContainer();
    writer.endListing();
    writer.endSection();

    const auto section = parse(writer.takeData())->childElementWithCode(QTAPCode("adbs"));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->childElementWithCode(QTAPCode("muty"))->integerValue(), 1);
    EXPECT_EQ(section->childElementWithCode(QTAPCode("mtco"))->integerValue(), 1);
    const auto entry =
        section->childElementWithCode(QTAPCode("mlcl"))->childElementWithCode(QTAPCode("mlit"));
    ASSERT_TRUE(entry);
    // The exact count catches items that were dropped or written twice, which the lookups by code
    // below would not reveal.
    ASSERT_EQ(entry->childElements().size(), properties.size() + std::size(rawCodes));
    for (const auto& row : SV3QTAPCodeTable()) {
        const auto child = entry->childElementWithCode(row.code);
        ASSERT_TRUE(child) << std::hex << row.key;
        EXPECT_EQ(child->integerValue(), int64_t(row.key) * -3) << std::hex << row.key;
    }
    for (const uint32_t code : rawCodes)
        EXPECT_EQ(entry->childElementWithCode(code)->integerValue(), code) << std::hex << code;
}

TEST(SV3QTAPPayloadWriterTest, StringsDataAndTreesThreeDeepReadBack) {
    // The trailing zero byte shows that binary data is carried by length and not cut at a
    // terminator. The title does the same for text outside ASCII, where the byte length is greater
    // than the number of characters.
    const std::vector<uint8_t> plist = {'b', 'p', 'l', 'i', 's', 't', 0};
    const SV3QTAPProperty properties[] = {{0x2000001, std::string("Tïtle")}, {0xb00001f, plist}};
    SV3QTAPPayloadWriter writer;
    writer.beginSection(QTAPCode("aply"), 0, 1);
    writer.beginListing();
    writer.addEntry(properties, std::vector<int64_t>{7, -1}, true);
    auto& raw = writer.writer();
    raw.beginContainer(QTAPCode("aefl"));
    raw.beginContainer(QTAPCode("aeif"));
    raw.writeInteger(QTAPCode("aeHD"), 2, 1);
    // The three calls close aeif, aefl and then the entry itself, which addEntry left open.
    raw.endContainer();
    raw.endContainer();
    raw.endContainer();
    writer.endListing();
    writer.endSection();

    const auto entry = parse(writer.takeData())
                           ->childElementWithCode(QTAPCode("aply"))
                           ->childElementWithCode(QTAPCode("mlcl"))
                           ->childElementWithCode(QTAPCode("mlit"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->childElementWithCode(QTAPCode("svTi"))->stringValue(), "Tïtle");
    const auto criteria = entry->childElementWithCode(QTAPCode("aeSP"));
    EXPECT_EQ(std::vector<uint8_t>(criteria->binaryValue(),
                                   criteria->binaryValue() + criteria->binaryLength()),
              plist);
    // The id list passed to addEntry becomes an apso container with one miid per id, in the given
    // order.
    const auto ids =
        childrenWithCode(*entry->childElementWithCode(QTAPCode("apso")), QTAPCode("miid"));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0]->integerValue(), 7);
    EXPECT_EQ(ids[1]->integerValue(), -1);
    const auto quality = entry->childElementWithCode(QTAPCode("aefl"))
                             ->childElementWithCode(QTAPCode("aeif"))
                             ->childElementWithCode(QTAPCode("aeHD"));
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->integerValue(), 2);
    // Climbs from aeHD through aeif and aefl to the entry, proving that the depth is right and not
    // only that the codes can be found.
    EXPECT_EQ(quality->parent()->parent()->parent(), entry);
}

TEST(SV3QTAPPayloadWriterTest, SectionsOfNoneAndTenThousandEntriesReadBackWhole) {
    // With no entries the listing container must still be written, since the lookup of mlcl below
    // is dereferenced without a check. The count goes into the section before any entry does, so
    // the caller has to know it in advance.
    for (const uint32_t count : {0u, 10000u}) {
        SCOPED_TRACE(count);
        SV3QTAPPayloadWriter writer;
        writer.beginSection(QTAPCode("adbs"), 0, count);
        writer.beginListing();
        for (uint32_t i = 0; i < count; ++i) {
            const SV3QTAPProperty properties[] = {{0x6000001, int64_t(i) + 1},
                                                  {0x2000001, "Track " + std::to_string(i)}};
            writer.addEntry(properties);
        }
        writer.endListing();
        // The second id needs more than 32 bits, so a writer that narrowed ids would lose it.
        const int64_t deleted[] = {5, int64_t(1) << 40};
        writer.addDeletions(deleted);
        writer.endSection();

        const auto section = parse(writer.takeData())->childElementWithCode(QTAPCode("adbs"));
        ASSERT_TRUE(section);
        EXPECT_EQ(section->childElementWithCode(QTAPCode("mtco"))->integerValue(), count);
        const auto entries =
            childrenWithCode(*section->childElementWithCode(QTAPCode("mlcl")), QTAPCode("mlit"));
        ASSERT_EQ(entries.size(), count);
        // Samples eleven entries, from 0 to 9970, instead of all ten thousand. Entry 997, for
        // example, must hold id 998 and the title "Track 997".
        for (uint32_t i = 0; i < count; i += 997) {
            EXPECT_EQ(entries[i]->childElementWithCode(QTAPCode("svSI"))->integerValue(), i + 1);
            EXPECT_EQ(entries[i]->childElementWithCode(QTAPCode("svTi"))->stringValue(),
                      "Track " + std::to_string(i));
        }
        const auto ids =
            childrenWithCode(*section->childElementWithCode(QTAPCode("mudl")), QTAPCode("miid"));
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[1]->integerValue(), int64_t(1) << 40);
    }
}

TEST(SV3QTAPPayloadWriterTest, AKeyWithoutACodeIsAFixtureError) {
    SV3QTAPPayloadWriter writer;
    // A key with no row in the code table must throw and not be skipped, or a fixture would lack a
    // property without anyone noticing.
    const SV3QTAPProperty unknown[] = {{0x4000001, int64_t(1)}};
    EXPECT_THROW(writer.addEntry(unknown), std::invalid_argument);
}

} // namespace
